#pragma once
// The main window against a real server, for tests that move files through it.
#include "ftpurl.h"
#include "panetest.h"
#include "queuefiles.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "programfolders.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "trealserver.h"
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
    auto w = std::make_unique<TTestWindow>(sites, sounds);
    w->show();
    LocalPane(w.get())->SetPath(localFolder + u'/');
    return w;
}

// The window logged in to `srv` in its home, in passive or active mode, once the remote pane
// lists `remoteRow` and the local pane `localRow`; null when that does not happen.
inline std::unique_ptr<TfrmMain> ConnectedWindow(TSiteManager &sites, TSoundPlayer &sounds, const TRealServer &srv,
                                                 const QString &localFolder, const QString &remoteRow,
                                                 const QString &localRow, bool passive = true)
{
    auto w = ShownWindow(sites, sounds, localFolder);
    TSessionSettings c;
    if (!ParseFtpUrl(srv.Url(), QString(), c))
        return nullptr;
    c.Passive = passive;
    w->PostConnect(c);
    if (!QTest::qWaitFor([&] { return RowNamed(RemotePane(w.get()), remoteRow) >= 0; }, 10000)
        || !QTest::qWaitFor([&] { return RowNamed(LocalPane(w.get()), localRow) >= 0; }, 10000))
        return nullptr;
    return w;
}

// What a window test starts afresh for each test function: a profile of its own (the queue file
// of one test must not reach the next), the site store, a real server and a local folder. The
// server is pyftpdlib in passive mode unless the test chose one from its row (ServerModeRows).
class TWindowTestCase : public QObject {
protected:
    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    std::unique_ptr<TRealServer> m_srv;
    bool m_passive = true;
    TRecordingSoundPlayer m_sounds;
    QTemporaryDir m_local;

    TRealServer &Srv()
    {
        if (!m_srv)
            StartServer();
        return *m_srv;
    }
    QString Home(const QString &path) { return Srv().Home() + path; }
    QString Home(const char *path) { return Home(QString::fromUtf8(path)); }
    // A path as the server names it.
    QString R(const QString &path) { return Srv().Remote(path); }
    QString R(const char *path) { return R(QString::fromUtf8(path)); }
    QString Local(const QString &path) const { return m_local.path() + path; }
    QString Local(const char *path) const { return Local(QString::fromUtf8(path)); }

    void StartProfile()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }
    bool StartServer(TServerKind kind = TServerKind::PyFtpd, bool passive = true)
    {
        m_srv = std::make_unique<TRealServer>(kind);
        m_passive = passive;
        return m_srv->IsRunning();
    }
    // The server and mode of the test's row.
    bool StartServerOfRow()
    {
        QFETCH(int, server);
        QFETCH(bool, passive);
        return StartServer(TServerKind(server), passive);
    }
    QString ServerError() const { return m_srv ? m_srv->ErrorText() : QString(); }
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
