/*
 * Builds each subsystem once and wires them together. It loads the options and the accepted
 * certificates, gives the session and the queue the same trust store, and connects the session's
 * and queue's signals to the statistics and the transfer preparation. SetSessionSite and
 * ApplyOptions push the options into the session and the queue, and the list and options functions
 * read and write the profile's files.
 */
#include "workspace.h"

#include "programfolders.h"
#include "queuefile.h"
#include "remotebrowser.h"
#include "sessionoptions.h"
#include "settingsio.h"
#include "settingsrecords.h"
#include "sitestatistics.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "ttransferpreparation.h"
#include "truststore.h"

// Members are built in declaration order, which matches this list; the preparation is built from
// the options before LoadOptions fills them.
TWorkspace::TWorkspace(TSiteManager &sites, QObject *parent)
    : QObject(parent), m_sites(sites), m_store(std::make_unique<TSettingsStore>()),
      m_options(std::make_unique<TOptions>(DefaultOptions())),
      m_trust(std::make_shared<TTrustStore>(TrustStoreFileName())), m_queue(std::make_unique<TThreadManager>()),
      m_statistics(std::make_unique<TSiteStatistics>(sites)), m_session(std::make_unique<TFtpMainThread>()),
      m_browser(std::make_unique<TRemoteBrowser>(*m_session)),
      m_transfers(std::make_unique<TTransferPreparation>(*m_session, *m_queue, *m_options))
{
    LoadOptions(*m_store, *m_options, sites.Keyring());
    // Older stores separate the ASCII extensions with dots.
    m_options->ASCIIType.replace(u'.', u';');
    // For example, ".txt.htm" becomes ";txt;htm" and then "txt;htm".
    if (m_options->ASCIIType.startsWith(u';'))
        m_options->ASCIIType.remove(0, 1);

    m_trust->Load();
    m_session->TrustStore = m_trust;
    // The session and the queue point to the same store object.
    m_queue->TrustStore = m_trust;
    m_queue->Sites = &sites;
    m_statistics->Watch(*m_queue);

    // Connected before any front end's handlers: the site's counts and the preparation's state
    // are up to date when the front end hears of a log-in, a created folder or an ended session.
    TFtpMainThread *s = m_session.get();
    // The lambdas read m_sessionSite when the signal arrives, so the counts go to the site that
    // SetSessionSite set last.
    connect(s, &TFtpMainThread::OnConnecting, this, [this] { m_statistics->Connecting(m_sessionSite.Name); });
    connect(s, &TFtpMainThread::OnConnected, this, [this] { m_statistics->Connected(m_sessionSite.Name); });
    connect(s, &TFtpMainThread::OnDisconnected, this, [this](TFtpMainThread *session) {
        m_statistics->Disconnected(m_sessionSite.Name, session->ConnectedSeconds());
        m_transfers->SessionEnded();
    });
    // With the preparation as context object, these connections end if it is destroyed first.
    connect(s, &TFtpMainThread::OnDirCreated, m_transfers.get(),
            [this](TFtpMainThread *, const QByteArray &path) { m_transfers->DirCreated(path); });
    connect(s, &TFtpMainThread::OnCommandDone, m_transfers.get(),
            [this](TFtpMainThread *, TFtpCommand command, int code, int error) {
                m_transfers->CommandDone(command, code, error);
            });
    connect(m_queue.get(), &TThreadManager::OnMoveFolderDone, m_transfers.get(), &TTransferPreparation::MoveFolderDone);
}

TWorkspace::~TWorkspace() = default;

void TWorkspace::SetSessionSite(const TSiteTag &site)
{
    m_sessionSite = site;
    ApplySessionOptions();
}

void TWorkspace::ApplyOptions()
{
    ApplySessionOptions();
    m_queue->UseOptions(*m_options);
}

void TWorkspace::ApplySessionOptions()
{
    // A SiteId of 0 means no stored site, so ConnectLimits gets null.
    const TFtpSiteInfo *site = m_sessionSite.SiteId ? m_sites.FindById(m_sessionSite.SiteId) : nullptr;
    UseSessionOptions(*m_session, *m_options, ConnectLimits(site, *m_options));
}

TQueueFileResult TWorkspace::LoadLists()
{
    // The bookmarks' result is ignored; only the queue's result is returned.
    LoadBookmarks(DefaultBookmarkFileName(), m_bookmarks);
    return m_queue->LoadQueue(DefaultQueueFileName());
}

bool TWorkspace::SaveLists()
{
    SaveBookmarks(DefaultBookmarkFileName(), m_bookmarks);
    // The bookmarks are already saved by now; a queue save that throws reports false, the same as
    // one that fails.
    try {
        return m_queue->SaveQueue(DefaultQueueFileName());
    } catch (const std::exception &) {
        return false;
    }
}

void TWorkspace::SaveOptions()
{
    ::SaveOptions(*m_store, *m_options, m_sites.Keyring());
    m_store->Sync();
}
