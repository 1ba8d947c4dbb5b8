#pragma once
// The main window against a real server, for tests that move files through it.
#include "ftpurl.h"
#include "panetest.h"
#include "queuefiles.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "programfolders.h"
#include "tfrmmain.h"
#include "tpyftpdserver.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <memory>

// Options for tests that move files: overwrite, one try, binary.
inline void SaveTransferOptions()
{
    TSettingsStore store;
    TOptions options = DefaultOptions();
    LoadOptions(store, options);
    options.ReplaceMode = 1;
    options.TransRetry = 1;
    options.TransferType = 2;
    SaveOptions(store, options);
    store.Sync();
}

inline TVirtualFileListView *RemotePane(TfrmMain *w) { return Find<TVirtualFileListView>(w, "lvRemote"); }
inline TFileListView *LocalPane(TfrmMain *w) { return Find<TFileListView>(w, "lvLocal"); }

// A shown main window with the local pane in `localFolder`.
inline std::unique_ptr<TfrmMain> ShownWindow(TSiteManager &sites, TSoundPlayer &sounds, const QString &localFolder)
{
    auto w = std::make_unique<TfrmMain>(sites, sounds);
    w->show();
    LocalPane(w.get())->SetPath(localFolder + u'/');
    return w;
}

// The window logged in to tester:secret at 127.0.0.1:`port`, once the remote pane lists
// `remoteRow` and the local pane `localRow`; null when that does not happen.
inline std::unique_ptr<TfrmMain> ConnectedWindow(TSiteManager &sites, TSoundPlayer &sounds, quint16 port,
                                                 const QString &localFolder, const QString &remoteRow,
                                                 const QString &localRow)
{
    auto w = ShownWindow(sites, sounds, localFolder);
    TSessionSettings c;
    if (!ParseFtpUrl(QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(port), QString(), c))
        return nullptr;
    c.Passive = true;
    w->PostConnect(c);
    if (!QTest::qWaitFor([&] { return RowNamed(RemotePane(w.get()), remoteRow) >= 0; }, 10000)
        || !QTest::qWaitFor([&] { return RowNamed(LocalPane(w.get()), localRow) >= 0; }, 10000))
        return nullptr;
    return w;
}

// What a window test starts afresh for each test function: a profile of its own (the queue file
// of one test must not reach the next), the site store, a pyftpdlib server and a local folder.
class TWindowTestCase : public QObject {
protected:
    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    std::unique_ptr<TPyFtpdServer> m_srv;
    TRecordingSoundPlayer m_sounds;
    QTemporaryDir m_local;

    QString Home(const QString &path) const { return m_srv->Home() + path; }
    QString Home(const char *path) const { return Home(QString::fromUtf8(path)); }
    QString Local(const QString &path) const { return m_local.path() + path; }
    QString Local(const char *path) const { return Local(QString::fromUtf8(path)); }

    void StartProfile()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }
    bool StartServer()
    {
        m_srv = std::make_unique<TPyFtpdServer>();
        return m_srv->IsRunning();
    }
    // Server, store and profile go, and the local folder is emptied for the next test.
    void StopAll()
    {
        m_srv.reset();
        m_sites.reset();
        m_profile.reset();
        QDir(m_local.path()).removeRecursively();
        QDir().mkpath(m_local.path());
    }
};
