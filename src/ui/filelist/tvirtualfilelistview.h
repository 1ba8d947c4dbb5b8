#pragma once
#include "tcustomfilelistview.h"
#include "tnamecodec.h"

#include <memory>

struct TListing;
class TVirtualDirScan;

// The remote pane: shows the listings it is given. Remote paths are the server's bytes with a
// trailing "/"; GetPath() is the shown form of RemotePath(), decoded by Names().
class TVirtualFileListView : public TCustomFileListView {
    Q_OBJECT

public:
    explicit TVirtualFileListView(QWidget *parent = nullptr);
    ~TVirtualFileListView() override;

    QString GetPath() const { return m_path; }
    const QByteArray &RemotePath() const { return m_remotePath; }
    // Shows `listing` as the folder `path` ("/" appended when missing).
    void ShowListing(const QByteArray &path, std::shared_ptr<const TListing> listing);
    // A copy of the row record; an empty one for a row that is not shown.
    TScanItem GetItem(int row) const;
    // How the names of the listings shown from now on are shown: the session's codec.
    void SetNameCodec(const TNameCodec &names) { m_names = names; }
    const TNameCodec &Names() const { return m_names; }
    // Empties the rows and the path.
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
    TVirtualDirScan *m_scanner;
    QByteArray m_remotePath;
    TNameCodec m_names;
};
