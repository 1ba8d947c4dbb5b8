/*
 * Passes the browsing session's log-ins and the queue's worker signals on to the site store's
 * counting calls. Session events go by site name, and worker steps by site id with the upload
 * flag. A worker's log-in and end also carry a tick of this file's clock.
 */
#include "sitestatistics.h"

#include "daycount.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>

namespace {

// Milliseconds of the statistics' own clock; 0 means "not started" to them.
quint32 Tick()
{
    // Starts on the first call, so ticks count from then and not from program start.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Forcing the low bit keeps a tick off 0: elapsed 0 gives 1 and 10 gives 11. The quint32 cast
    // wraps after 2^32 ms, about 49.7 days.
    return quint32(clock.elapsed()) | 1u;
}

}  // namespace

TSiteStatistics::TSiteStatistics(TSiteManager &sites, QObject *parent) : QObject(parent), m_sites(sites) {}

void TSiteStatistics::Watch(const TThreadManager &queue)
{
    connect(&queue, &TThreadManager::OnWorkerStart, this, [this](const TTMInfo &i) { Worker(i, TWorkerStep::Started); });
    connect(&queue, &TThreadManager::OnWorkerLoggedIn, this,
            [this](const TTMInfo &i) { Worker(i, TWorkerStep::LoggedIn); });
    connect(&queue, &TThreadManager::OnWorkerEnd, this, [this](const TTMInfo &i) { Worker(i, TWorkerStep::Ended); });
    connect(&queue, &TThreadManager::OnTransferDone, this, &TSiteStatistics::TransferDone);
}

void TSiteStatistics::Connecting(const QString &site) { m_sites.StatConnecting(site); }

void TSiteStatistics::Connected(const QString &site)
{
    // The log-in time goes to the store as a day count from DateTimeToDays.
    m_sites.StatConnected(site, DateTimeToDays(QDateTime::currentDateTime()));
}

void TSiteStatistics::Disconnected(const QString &site, double connectedSeconds)
{
    m_sites.StatDisconnected(site, connectedSeconds);
}

void TSiteStatistics::Worker(const TTMInfo &info, TWorkerStep step)
{
    const bool upload = HasItemFlag(info.InfoFlags, ikUpload);
    const qint32 id = info.SiteTag.SiteId;
    switch (step) {
    case TWorkerStep::Started: m_sites.StatWorkerStarted(id); break;
    case TWorkerStep::LoggedIn: m_sites.StatWorkerLoggedIn(id, upload, Tick()); break;
    case TWorkerStep::Ended: m_sites.StatWorkerEnded(id, upload, info.InfoBytes, Tick()); break;
    }
}

void TSiteStatistics::TransferDone(const TTMInfo &info)
{
    m_sites.StatTransferCompleted(info.SiteTag.Name, HasItemFlag(info.InfoFlags, ikUpload), info.InfoBytes);
}
