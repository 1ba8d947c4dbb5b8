#pragma once
#include <QtCore/QObject>

#include <memory>

class TFtpMainThread;
class TRemoteBrowser;
class TSiteManager;
class TSiteStatistics;
class TThreadManager;
class TTrustStore;

// What the desktop program works with between its window and the subsystems: the browsing
// session and the remote browser over it, the transfer queue, the profile's accepted
// certificates (shared by both) and the sites' statistics counted from both.
class TWorkspace : public QObject {
    Q_OBJECT

public:
    explicit TWorkspace(TSiteManager &sites, QObject *parent = nullptr);
    ~TWorkspace() override;

    TFtpMainThread &Session() { return *m_session; }
    TRemoteBrowser &Browser() { return *m_browser; }
    TThreadManager &Queue() { return *m_queue; }
    TSiteStatistics &Statistics() { return *m_statistics; }
    const std::shared_ptr<TTrustStore> &Trust() const { return m_trust; }

private:
    std::shared_ptr<TTrustStore> m_trust;
    // Destroyed in reverse: the browser and the session before the queue they share the
    // certificates with.
    std::unique_ptr<TThreadManager> m_queue;
    std::unique_ptr<TSiteStatistics> m_statistics;
    std::unique_ptr<TFtpMainThread> m_session;
    std::unique_ptr<TRemoteBrowser> m_browser;
};
