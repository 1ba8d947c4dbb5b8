#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>

#include <functional>
#include <memory>

class TFtpMainThread;
struct TListing;

// The remote folder the user looks at: which listing is shown, the listings kept by folder
// for the cache lifetime, and when the server must be asked for one. Paths are the server's
// bytes and end in "/".
class TRemoteBrowser : public QObject {
    Q_OBJECT

public:
    explicit TRemoteBrowser(TFtpMainThread &session, QObject *parent = nullptr);

    enum class TOpened { Nothing, FromCache, Asked };
    // A folder the user chose: a fresh kept listing is shown without asking the server,
    // anything else is listed by the session. Nothing while logged out or for the folder shown.
    TOpened Open(const QByteArray &path);
    // Lists the folder shown once more; its listing replaces the kept one.
    void Reload();
    // The next listing the session brings replaces the kept one and is shown, even for the
    // folder shown: for operations after which the session lists the folder itself.
    void ReloadNext() { m_reloadNext = true; }
    // Disconnected: nothing shown, nothing kept.
    void Clear();

    const QByteArray &Folder() const { return m_folder; }
    bool IsCached(const QByteArray &path) const;
    // A lifetime of 0 also turns the cache off.
    void SetCache(bool enabled, int lifetimeSeconds);
    bool CacheEnabled() const { return m_cacheOn; }
    int CacheLifetime() const { return m_lifetime; }
    void SetClock(std::function<qint64()> msecsSinceEpoch);  // for tests

signals:
    void ShowListing(const QByteArray &path, std::shared_ptr<const TListing> listing);

private:
    // Unless a reload was asked for, a fresh kept listing wins over the new one, and a new
    // listing of the folder shown leaves its rows as they are.
    void Received(const QByteArray &dir, const std::shared_ptr<const TListing> &listing);
    void Show(const QByteArray &folder, std::shared_ptr<const TListing> listing);

    struct TKept {
        qint64 Stored = 0;
        std::shared_ptr<const TListing> Listing;
    };
    TFtpMainThread &m_session;
    QByteArray m_folder;
    QHash<QByteArray, TKept> m_cache;
    bool m_cacheOn = true;
    int m_lifetime = 60;
    bool m_reloadNext = false;
    std::function<qint64()> m_clock;
};
