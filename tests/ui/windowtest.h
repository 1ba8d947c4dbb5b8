#pragma once
// The main window against a real server, for tests that move files through it.
#include "ftpurl.h"
#include "panetest.h"
#include "queuefiles.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "tfrmmain.h"
#include "tsettingsstore.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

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
