#pragma once
#include "tcustomfilelistview.h"
#include "tnamecodec.h"

#include <QtCore/QHash>

#include <functional>
#include <memory>

struct TListing;
class TVirtualDirScan;

// The remote pane: shows the listings the session parsed and hands over, and keeps them by
// folder for the cache lifetime. Remote paths are the server's bytes with a trailing "/";
// GetPath() is the shown form of RemotePath(), decoded by Names().
class TVirtualFileListView : public TCustomFileListView {
    Q_OBJECT

public:
    explicit TVirtualFileListView(QWidget *parent = nullptr);
    ~TVirtualFileListView() override;

    QString GetPath() const { return m_path; }
    const QByteArray &RemotePath() const { return m_remotePath; }
    // Shows the cached listing of `path` ("/" appended when missing); false when there is no
    // fresh one.
    bool ShowPath(const QByteArray &path);
    // A listing the session received for `path`. Unless `reload`, a folder already shown stays
    // as it is and a fresh cached listing of it is shown instead.
    void ShowListing(const QByteArray &path, std::shared_ptr<const TListing> listing, bool reload);
    // Stores the listing of `path` and shows it.
    void LoadListing(const QByteArray &path, std::shared_ptr<const TListing> listing);
    bool IsCached(const QByteArray &path) const;
    // A copy of the row record; an empty one for a row that is not shown.
    TScanItem GetItem(int row) const;
    void SetCacheEnabled(bool on);
    void SetCacheLifetime(int seconds);  // 0 also turns the cache off
    bool CacheEnabled() const { return m_cacheOn; }
    int CacheLifetime() const { return m_lifetime; }
    void SetClock(std::function<qint64()> msecsSinceEpoch);  // for tests
    // How the names of the listings shown from now on are shown: the session's codec.
    void SetNameCodec(const TNameCodec &names) { m_names = names; }
    const TNameCodec &Names() const { return m_names; }
    // Empties the rows, the path and the cache.
    void Clear();
    void Rescan() override;

signals:
    void OnListError(TCustomFileListView *view, const QByteArray &line);
    // A folder the user opened in the pane, as the server names it.
    void OnRemotePathChange(TCustomFileListView *view, const QByteArray &path);

protected:
    void FolderActivated(int row) override;
    void ListErrors(const QList<QByteArray> &lines) override;

private:
    struct TCached {
        qint64 Stored = 0;
        std::shared_ptr<const TListing> Listing;
    };
    void Show(const QByteArray &path, std::shared_ptr<const TListing> listing);

    TVirtualDirScan *m_scanner;
    QByteArray m_remotePath;
    QHash<QByteArray, TCached> m_cache;
    bool m_cacheOn = true;
    int m_lifetime = 60;
    std::function<qint64()> m_clock;
    TNameCodec m_names;
};
