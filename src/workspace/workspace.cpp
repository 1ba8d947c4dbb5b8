#include "workspace.h"

#include "programfolders.h"
#include "remotebrowser.h"
#include "sitestatistics.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"
#include "truststore.h"

TWorkspace::TWorkspace(TSiteManager &sites, QObject *parent)
    : QObject(parent), m_trust(std::make_shared<TTrustStore>(TrustStoreFileName())),
      m_queue(std::make_unique<TThreadManager>()), m_statistics(std::make_unique<TSiteStatistics>(sites)),
      m_session(std::make_unique<TFtpMainThread>()), m_browser(std::make_unique<TRemoteBrowser>(*m_session))
{
    m_trust->Load();
    m_session->TrustStore = m_trust;
    m_queue->TrustStore = m_trust;
    m_queue->Sites = &sites;
    m_statistics->Watch(*m_queue);
}

TWorkspace::~TWorkspace() = default;
