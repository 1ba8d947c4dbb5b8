#pragma once
#include "bookmarkfile.h"
#include "sitetypes.h"

#include <QtCore/QObject>

#include <memory>

class TFtpMainThread;
class TRemoteBrowser;
class TSettingsStore;
class TSiteManager;
class TSiteStatistics;
class TThreadManager;
class TTransferPreparation;
class TTrustStore;
enum class TQueueFileResult;
struct TOptions;

// What a program works with between its front end and the subsystems, built once in its
// main(): the profile's settings store and options, the browsing session and the remote
// browser over it, the transfer queue and the preparation that fills it, the accepted
// certificates (shared by session and queue), the bookmarks, and the sites' statistics
// counted from the session's log-ins and the queue's workers.
class TWorkspace : public QObject {
    Q_OBJECT

public:
    // Reads the options from the profile's settings store; their passwords come from the
    // keyring `sites` holds at that moment.
    explicit TWorkspace(TSiteManager &sites, QObject *parent = nullptr);
    ~TWorkspace() override;

    TSiteManager &Sites() { return m_sites; }
    TSettingsStore &Store() { return *m_store; }
    TOptions &Options() { return *m_options; }
    TFtpMainThread &Session() { return *m_session; }
    TRemoteBrowser &Browser() { return *m_browser; }
    TThreadManager &Queue() { return *m_queue; }
    TTransferPreparation &Transfers() { return *m_transfers; }
    TSiteStatistics &Statistics() { return *m_statistics; }
    TBookmarkList &Bookmarks() { return m_bookmarks; }
    const std::shared_ptr<TTrustStore> &Trust() const { return m_trust; }

    // The stored site the session logs in to next (none: a typed address); its statistics
    // count the log-ins, and its own connection settings bound the log-in.
    void SetSessionSite(const TSiteTag &site);
    const TSiteTag &SessionSite() const { return m_sessionSite; }
    // The options' settings of the session (with the session site's limits) and the queue.
    void ApplyOptions();

    // The desktop program's saved lists: the transfer queue and the bookmarks.
    TQueueFileResult LoadLists();
    // False when the queue file could not be written (the previous one stays).
    bool SaveLists();
    // The options back into the store, written to disk.
    void SaveOptions();

private:
    void ApplySessionOptions();

    TSiteManager &m_sites;
    std::unique_ptr<TSettingsStore> m_store;
    std::unique_ptr<TOptions> m_options;
    std::shared_ptr<TTrustStore> m_trust;
    TBookmarkList m_bookmarks;
    TSiteTag m_sessionSite;
    // Destroyed in reverse: the preparation, the browser and the session before the queue
    // they work with.
    std::unique_ptr<TThreadManager> m_queue;
    std::unique_ptr<TSiteStatistics> m_statistics;
    std::unique_ptr<TFtpMainThread> m_session;
    std::unique_ptr<TRemoteBrowser> m_browser;
    std::unique_ptr<TTransferPreparation> m_transfers;
};
