#pragma once
#include <QtCore/QObject>
#include <QtCore/QString>

class TSiteManager;
class TThreadManager;
struct TTMInfo;

// Counts the sites' statistics from the browsing session's log-ins and the queue's workers
// into the site store; the window and tarnel-cli both keep one.
class TSiteStatistics : public QObject {
    Q_OBJECT
public:
    explicit TSiteStatistics(TSiteManager &sites, QObject *parent = nullptr);

    // Counts the workers of `queue` for as long as both live.
    void Watch(const TThreadManager &queue);

    // The browsing session's log-in to a site, by its name ("" for none).
    void Connecting(const QString &site);
    void Connected(const QString &site);
    void Disconnected(const QString &site, double connectedSeconds);

private:
    enum class TWorkerStep { Started, LoggedIn, Ended };
    void Worker(const TTMInfo &info, TWorkerStep step);
    void TransferDone(const TTMInfo &info);

    TSiteManager &m_sites;
};
