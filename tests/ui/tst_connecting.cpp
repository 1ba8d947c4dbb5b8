// Connecting from the main window as a user does: the connect dialog, the site menu, the
// site manager, the password prompt, stopping and disconnecting, and the bookmarks menu,
// against a real server and the scripted one.
#include "bookmarkfile.h"
#include "ftpurl.h"
#include "pc1.h"
#include "programfolders.h"
#include "testfiles.h"
#include "recordstream.h"
#include "sessiontest.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "tfrmbookmark.h"
#include "tfrmconnectto.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tfrmsitemanager.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tpyftpdserver.h"
#include "truststore.h"
#include "ttlsservers.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace {
const QString S(const char *text) { return QString::fromUtf8(text); }

// The menu as text: "folder{entries}" and entries separated by blanks.
QString Describe(const QMenu *menu)
{
    QStringList parts;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        if (a->menu())
            text += u'{' + Describe(a->menu()) + u'}';
        parts << text;
    }
    return parts.join(u' ');
}

QAction *Entry(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *inner = Entry(a->menu(), text))
                return inner;
    }
    return nullptr;
}
}  // namespace

class TstConnecting : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    TRecordingSoundPlayer m_sounds;

    std::unique_ptr<TfrmMain> Make()
    {
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        return w;
    }
    TFtpSiteInfo *AddSite(const QString &name, const TPyFtpdServer &srv, const QString &password,
                          const QString &remoteDir = {})
    {
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = name;
        site->Tag.SiteId = m_sites->NewSiteId();
        site->Detail.Host = QStringLiteral("127.0.0.1");
        site->Detail.Port = srv.Port();
        site->Detail.UserName = QString::fromUtf8(TPyFtpdServer::User());
        site->Detail.Password = password;
        site->Detail.AskPassword = password.isEmpty();
        site->Detail.Anonymous = false;
        site->Detail.Passive = true;
        site->Detail.RemoteDir = remoteDir;
        m_sites->AddSite(std::move(site));
        return m_sites->FindByName(name, true);
    }
    static QMenu *SiteMenu(TfrmMain *w) { return Find<QMenu>(w, "pmConnect"); }
    static QMenu *BookmarkMenu(TfrmMain *w) { return Find<QMenu>(w, "mnBookmarks"); }
    static QAction *Action(TfrmMain *w, const char *name) { return Find<QAction>(w, name); }
    static TVirtualFileListView *Remote(TfrmMain *w) { return Find<TVirtualFileListView>(w, "lvRemote"); }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    void connectDialogEndToEnd()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QFile(srv.Home() + QStringLiteral("/hello.txt")).open(QIODevice::WriteOnly);
        auto w = Make();
        QVERIFY(Action(w.get(), "acConnectTo")->isEnabled());
        WhenModal([&](QWidget *m) {
            auto *d = qobject_cast<TfrmConnectTo *>(m);
            QVERIFY(d);
            Find<QComboBox>(d, "cbHost")->setEditText(QStringLiteral("127.0.0.1"));
            Find<QLineEdit>(d, "ePort")->setText(srv.PortText());
            Find<QCheckBox>(d, "ckAnonymous")->click();
            Find<QLineEdit>(d, "eUsername")->setText(QString::fromUtf8(TPyFtpdServer::User()));
            Find<QLineEdit>(d, "ePassword")->setText(QString::fromUtf8(TPyFtpdServer::Password()));
            Find<QCheckBox>(d, "ckPassive")->setChecked(true);
            Click(d, "bOk");
        });
        Action(w.get(), "acConnectTo")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        auto names = [&] {
            QStringList n;
            for (int i = 0; i < Remote(w.get())->RowCount(); ++i)
                n << Remote(w.get())->Item(i)->Name;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("hello.txt")), 10000);
        QVERIFY(!Action(w.get(), "acConnectTo")->isEnabled() || w->Session()->ConnState() == csConnected);

        QCOMPARE(m_sites->SiteCount(), 1);
        const TFtpSiteInfo site = m_sites->GetSite(0);
        QCOMPARE(site.Detail.Host, QStringLiteral("127.0.0.1"));
        QCOMPARE(site.Detail.Port, int(srv.Port()));
        QCOMPARE(site.Detail.UserName, QStringLiteral("tester"));
        QCOMPARE(site.Detail.Password, QStringLiteral("secret"));
        QVERIFY(site.Tag.SiteId != 0);
        // The site menu shows the new site at once; the history holds the host.
        const QList<QAction *> entries = SiteMenu(w.get())->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(entries.at(0)->data().toInt(), site.Tag.SiteId);
        TSettingsStore store;
        TRegList history;
        LoadRegList(store, kHostHistoryKey, history);
        QCOMPARE(history.Entries, QStringList{QStringLiteral("127.0.0.1")});
    }

    void passwordPrompt_data()
    {
        QTest::addColumn<int>("answer");  // 0 cancel, 1 empty, 2 the password
        QTest::newRow("cancelled") << 0;
        QTest::newRow("empty") << 1;
        QTest::newRow("typed") << 2;
    }

    void passwordPrompt()
    {
        QFETCH(int, answer);
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        AddSite(QStringLiteral("asks"), srv, QString());
        auto w = Make();
        QString caption;
        WhenModal([&](QWidget *m) {
            auto *input = qobject_cast<QInputDialog *>(m);
            QVERIFY(input);
            caption = input->windowTitle();
            if (answer == 0) {
                input->reject();
                return;
            }
            input->setTextValue(answer == 2 ? QString::fromUtf8(TPyFtpdServer::Password()) : QString());
            input->accept();
        });
        QAction *entry = Entry(SiteMenu(w.get()), QStringLiteral("asks"));
        QVERIFY(entry);
        entry->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(caption, QStringLiteral("tester: 需要密码"), 10000);
        TFtpSiteInfo *site = m_sites->FindByName(QStringLiteral("asks"), true);
        if (answer == 2) {
            QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
            QCOMPARE(site->Connects, 1);
            QVERIFY(site->LastConnect > 0);
            QVERIFY(site->Detail.Password.isEmpty());  // asked for, never stored
            // Nor does a bookmark of the connection keep it.
            QTRY_VERIFY_WITH_TIMEOUT(!w->Session()->CurrentDir().isEmpty(), 10000);
            WhenModal([](QWidget *m) {
                Find<QRadioButton>(m, "rbRemote")->click();
                Click(m, "bOk");
            });
            Action(w.get(), "mnBookmarkDirectory")->trigger();
            w.reset();
            TBookmarkList list;
            QVERIFY(LoadBookmarks(DefaultBookmarkFileName(), list));
            QCOMPARE(list.size(), size_t(1));
            QCOMPARE(list[0]->UserName, QStringLiteral("tester"));
            QVERIFY(list[0]->Password.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w->Session()->ConnState(), csIdle, 10000);
            QVERIFY(!w->Session()->LoggedIn());
            QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("需要密码。")));
            QTRY_VERIFY(Action(w.get(), "acConnectTo")->isEnabled());
            QVERIFY(!Find<QAction>(w.get(), "tbStop")->isEnabled());
            QVERIFY(!w->Session()->LoggedIn());
            QCOMPARE(site->Connects, 0);
        }
        QCOMPARE(site->ConnectTries, 1);
    }

    void siteMenu_data()
    {
        QTest::addColumn<QString>("entries");  // kind:name:level,..., kind F folder or S site
        QTest::addColumn<QString>("menu");
        QTest::newRow("nested") << QStringLiteral("F:A:0,F:B:1,S:x:2,S:y:0") << QStringLiteral("A{B{x}} y");
        QTest::newRow("empty last folder") << QStringLiteral("S:y:0,F:E:0") << QStringLiteral("y E{空文件夹}");
        QTest::newRow("empty folder between") << QStringLiteral("F:E:0,S:y:0") << QStringLiteral("E{空文件夹} y");
        QTest::newRow("too deep joins the folder") << QStringLiteral("F:A:0,S:x:3") << QStringLiteral("A{x}");
        QTest::newRow("below a site stays beside it") << QStringLiteral("S:x:0,S:z:1") << QStringLiteral("x z");
        QTest::newRow("negative level") << QStringLiteral("F:A:0,S:x:1,S:z:-2") << QStringLiteral("A{x} z");
        QTest::newRow("unnamed shows host") << QStringLiteral("S::0") << QStringLiteral("h.example");
        QTest::newRow("ampersand") << QStringLiteral("S:a&b:0") << QStringLiteral("a&&b");
    }

    void siteMenu()
    {
        QFETCH(QString, entries);
        for (const QString &e : entries.split(u',')) {
            const QStringList f = e.split(u':');
            auto site = std::make_unique<TFtpSiteInfo>();
            site->Tag.IsFolder = f[0] == QStringLiteral("F");
            site->Tag.Name = f[1];
            site->Tag.Level = f[2].toInt();
            site->Tag.SiteId = site->Tag.IsFolder ? 0 : m_sites->NewSiteId();
            site->Detail.Host = site->Tag.IsFolder ? QString() : QStringLiteral("h.example");
            m_sites->AddSite(std::move(site));
        }
        auto w = Make();
        QTEST(Describe(SiteMenu(w.get())), "menu");
        if (QAction *empty = Entry(SiteMenu(w.get()), QStringLiteral("空文件夹")))
            QVERIFY(!empty->isEnabled());
    }

    void siteFileOfAnotherProgramConnects()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        // The oldest layout: a folder and a site in it, written field by field.
        QFile file(m_sites->FileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        TRecordWriter w(file);
        for (char c : QByteArray("TNSM"))
            w.WriteByte(quint8(c));
        w.WriteWord(256);
        w.WriteInt32(0);
        w.WriteInt32(2);
        const struct {
            bool folder;
            qint32 level;
            QByteArray name, host;
        } entries[] = {{true, 0, "外部", ""}, {false, 1, "old", "127.0.0.1"}};
        for (const auto &e : entries) {
            w.WriteByte(e.folder);
            w.WriteInt32(e.level);
            w.WriteString(e.name);
            w.WriteString(e.host);
            w.WriteInt32(e.folder ? 21 : srv.Port());
            w.WriteString(EncryptPassword(e.folder ? QByteArray() : TPyFtpdServer::User()));
            w.WriteString(EncryptPassword(e.folder ? QByteArray() : TPyFtpdServer::Password()));
            w.WriteString(QByteArray());
            w.WriteString(QByteArray());
            w.WriteByte(0);
            w.WriteByte(0);
        }
        w.WriteUInt32(0xBB4A41AB);
        file.close();
        TOptions options = DefaultOptions();
        options.PassiveMode = 1;
        QCOMPARE(m_sites->LoadSites(options), TSiteFileResult::Loaded);

        auto bad = std::make_unique<TFtpSiteInfo>();
        bad->Tag.Name = QStringLiteral("wraps");
        bad->Tag.SiteId = m_sites->NewSiteId();
        bad->Detail.Host = QStringLiteral("127.0.0.1");
        bad->Detail.Port = 65536 + srv.Port();  // would reach the server if cut to 16 bits
        m_sites->AddSite(std::move(bad));

        auto w2 = Make();
        QCOMPARE(Describe(SiteMenu(w2.get())), QStringLiteral("外部{old} wraps"));
        Entry(SiteMenu(w2.get()), QStringLiteral("wraps"))->trigger();
        QTest::qWait(100);
        QCOMPARE(w2->Session()->ConnState(), csIdle);
        QVERIFY(w2->MessageLog()->toPlainText().contains(QStringLiteral("端口 %1 无效").arg(65536 + srv.Port())));
        Entry(SiteMenu(w2.get()), QStringLiteral("old"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w2->Session()->LoggedIn(), 10000);
        QCOMPARE(m_sites->FindByName(QStringLiteral("old"), true)->Connects, 1);
    }

    // A site's own log-in limits (its 连接 page) reach the session with its connection; an
    // address opened afterwards gets the options' again.
    void siteLimitsReachTheSession()
    {
        TFakeFtpServer server;  // answers nothing: only the settings matter here
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("limits");
        site->Tag.SiteId = m_sites->NewSiteId();
        site->Detail.Host = QStringLiteral("127.0.0.1");
        site->Detail.Port = server.Port();
        site->UseOwnConn = 1;
        site->ConnTimeout = 7;
        site->ConnRetries = 3;
        site->ConnDelay = 2;
        m_sites->AddSite(std::move(site));
        auto w = Make();
        Entry(SiteMenu(w.get()), QStringLiteral("limits"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->ConnState() != csIdle, 5000);
        const TFtpMainThread &session = *w->Session();
        QCOMPARE(session.WaitTimeoutMs(), 7000);
        QCOMPARE(session.Settings.NumRetry, 3);
        QCOMPARE(session.Settings.RetryDelay, 2);

        QVERIFY(w->OpenUrl(QStringLiteral("ftp://u@127.0.0.1:%1/").arg(server.PortText())));
        const TOptions defaults = DefaultOptions();
        QTRY_COMPARE_WITH_TIMEOUT(session.WaitTimeoutMs(), defaults.ConnTimeout * 1000, 5000);
        QCOMPARE(session.Settings.NumRetry, defaults.NumRetry);
        QCOMPARE(session.Settings.RetryDelay, defaults.RetryDelay);
    }

    void stopAndDisconnect_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("command");
        QTest::newRow("greeting, stop button") << QStringLiteral("greeting") << QStringLiteral("tbStop");
        QTest::newRow("greeting, stop command") << QStringLiteral("greeting") << QStringLiteral("acStop");
        QTest::newRow("listing, stop button") << QStringLiteral("listing") << QStringLiteral("tbStop");
        QTest::newRow("listing, disconnect") << QStringLiteral("listing") << QStringLiteral("acDisconnect");
    }

    void stopAndDisconnect()
    {
        QFETCH(QString, stage);
        QFETCH(QString, command);
        TFakeFtpServer server;
        if (stage == QStringLiteral("greeting"))
            server.SetGreeting(QByteArray());
        else
            ScriptLogIn(server, {{"LIST", QByteArray()}});
        auto w = Make();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(server.Port()), QString(), c));
        w->PostConnect(c);
        if (stage == QStringLiteral("greeting"))
            QTRY_COMPARE_WITH_TIMEOUT(server.ConnectionCount(), 1, 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(server.Commands().contains("LIST"), 5000);
        QAction *action = Find<QAction>(w.get(), command.toLatin1().constData());
        QTRY_VERIFY(action->isEnabled());
        QVERIFY(!Action(w.get(), "acConnectTo")->isEnabled() || w->Session()->LoggedIn());
        action->trigger();
        QTRY_COMPARE(w->Session()->ConnState(), csIdle);
        QVERIFY(!w->Session()->LoggedIn());
        QVERIFY(!Find<QAction>(w.get(), "tbStop")->isEnabled());
        QTRY_VERIFY(!Action(w.get(), "acDisconnect")->isEnabled());
        QTRY_VERIFY(Action(w.get(), "acConnectTo")->isEnabled());
        QVERIFY(!Action(w.get(), "acStop")->isEnabled());
        QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("已断开。")));
        QTest::qWait(200);  // nothing of the stopped attempt comes back
        QCOMPARE(w->Session()->ConnState(), csIdle);
    }

    // Closing the window while a log-in waits for the server ends the attempt at once: no
    // question, no hang, no further attempt.
    void closingDuringLogIn_data()
    {
        QTest::addColumn<bool>("greeted");
        QTest::newRow("waiting for the greeting") << false;
        QTest::newRow("waiting for the reply to USER") << true;
    }

    void closingDuringLogIn()
    {
        QFETCH(bool, greeted);
        TFakeFtpServer server;
        if (greeted)
            server.Script("USER", QByteArray());
        else
            server.SetGreeting(QByteArray());
        auto w = Make();
        w->show();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(server.Port()), QString(), c));
        w->PostConnect(c);
        if (greeted)
            QTRY_VERIFY_WITH_TIMEOUT(server.Commands().contains("USER u"), 5000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(server.ConnectionCount(), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(w->close());
        w.reset();
        QVERIFY(clock.elapsed() < 3000);
        QTest::qWait(200);
        QCOMPARE(server.ConnectionCount(), 1);
    }

    void urlSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("tls");
        QTest::newRow("ftp") << S("ftp://h/") << true << S("21") << int(TTlsMode::Off);
        QTest::newRow("ftps") << S("ftps://h/") << true << S("21") << int(TTlsMode::Required);
        QTest::newRow("FTPS at 2121") << S("FTPS://h:2121/") << true << S("2121") << int(TTlsMode::Required);
        QTest::newRow("ftps at 990") << S("ftps://h:990/") << true << S("990") << int(TTlsMode::Implicit);
        QTest::newRow("http") << S("http://h/") << false << QString() << 0;
        QTest::newRow("no host") << S("ftps:///x") << false << QString() << 0;
    }
    void urlSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        TSessionSettings c;
        QCOMPARE(ParseFtpUrl(url, QString(), c), accepted);
        if (!accepted)
            return;
        QFETCH(QString, port);
        QFETCH(int, tls);
        QCOMPARE(c.Port, port);
        QCOMPARE(int(c.Tls), tls);
    }

    // An ftps:// address logs in over TLS: the certificate window shows the server's
    // fingerprint once, the trust is stored in the profile, and the listing comes over TLS.
    void ftpsAddressAsksAboutTheCertificateOnce()
    {
        QTemporaryDir certDir;
        TTestCertificate cert;
        QVERIFY2(cert.Make(certDir.path(), S("server")), qPrintable(cert.ErrorText));
        TPyFtpdServer srv(cert.PyFtpd(true));
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QVERIFY(WriteFile(srv.Home() + S("/secret-plan.txt"), "x"));
        auto w = Make();
        int asked = 0;
        QString shown;
        WhenModal([&](QWidget *dialog) {
            ++asked;
            QCOMPARE(dialog->objectName(), S("frmCertificate"));
            QCOMPARE(dialog->windowTitle(), S("证书"));
            shown = Find<QLineEdit>(dialog, "eFingerprint")->text();
            Click(dialog, "bTrust");
        });
        QVERIFY(w->OpenUrl(S("ftps://tester:secret@127.0.0.1:%1/").arg(srv.Port())));
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        auto listed = [&] {
            for (int i = 0; i < Remote(w.get())->RowCount(); ++i)
                if (Remote(w.get())->Item(i)->Name == S("secret-plan.txt"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
        QCOMPARE(asked, 1);
        QCOMPARE(shown, cert.Fingerprint);
        QVERIFY(srv.Commands().contains("AUTH TLS"));
        QVERIFY(srv.Commands().contains("PROT P"));
        TTrustStore stored(TrustStoreFileName());
        stored.Load();
        QCOMPARE(stored.Check(S("127.0.0.1"), srv.Port(), cert.Fingerprint), TTrustStore::tvTrusted);
    }

    // A URL handed over by a second start: connected elsewhere, the window asks first; Cancel
    // keeps the connection, OK logs in at the new address.
    void urlFromAnotherStartAsksWhenConnected()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        TFakeFtpServer other;
        ScriptLogIn(other);
        auto w = Make();
        w->show();
        QVERIFY(w->OpenUrl(QStringLiteral("ftp://tester:%1@127.0.0.1:%2/").arg(QString::fromUtf8(TPyFtpdServer::Password())).arg(srv.Port())));
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        const QString url = QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(other.Port());
        QString question;
        AnswerBox(QMessageBox::Cancel, &question);
        w->OpenUrlFromOtherInstance(url);
        QTRY_VERIFY(!question.isEmpty());
        QCOMPARE(question, QStringLiteral("您正处于服务器的连接状态。是否断开?"));
        QTest::qWait(100);
        QCOMPARE(w->Session()->Settings.Port, srv.PortText());
        QCOMPARE(other.ConnectionCount(), 0);
        AnswerBox(QMessageBox::Ok);
        w->OpenUrlFromOtherInstance(url);
        QTRY_VERIFY_WITH_TIMEOUT(other.Commands().contains("USER u"), 10000);
        QVERIFY(!w->OpenUrl(QStringLiteral("http://example.com/")));
        QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("无法识别的地址: http://example.com/")));
    }

    void newLogInStopsTheRunningOne()
    {
        TFakeFtpServer silent;
        silent.SetGreeting(QByteArray());
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        AddSite(QStringLiteral("real"), srv, QString::fromUtf8(TPyFtpdServer::Password()));
        auto w = Make();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(silent.Port()), QString(), c));
        w->PostConnect(c);
        QTRY_COMPARE_WITH_TIMEOUT(silent.ConnectionCount(), 1, 5000);
        Entry(SiteMenu(w.get()), QStringLiteral("real"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        QCOMPARE(w->Session()->Settings.Port, srv.PortText());
        QCOMPARE(w->Session()->Settings.UserName, QStringLiteral("tester"));
    }

    void siteManagerConnectsAndCounts()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        auto w = Make();
        WhenModal([&](QWidget *m) {
            auto *d = qobject_cast<TfrmSiteManager *>(m);
            QVERIFY(d);
            Click(d, "bNewSite");
            Find<QLineEdit>(d, "eSiteHost")->setText(QStringLiteral("127.0.0.1"));
            Find<QLineEdit>(d, "eSitePort")->setText(srv.PortText());
            Find<QCheckBox>(d, "ckSiteAnonymous")->click();
            Find<QLineEdit>(d, "eSiteUsername")->setText(QStringLiteral("tester"));
            Find<QLineEdit>(d, "eSitePassword")->setText(QStringLiteral("secret"));
            Find<QCheckBox>(d, "ckSitePassive")->setChecked(true);
            Click(d, "bConnect");
        });
        Action(w.get(), "acFileSiteManager")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        QCOMPARE(Describe(SiteMenu(w.get())), QStringLiteral("新建站点"));
        QTRY_COMPARE(Find<QLabel>(w.get(), "pRemoteHeader")->text(), QStringLiteral("新建站点 (127.0.0.1)"));
        const TFtpSiteInfo *site = m_sites->FindByName(QStringLiteral("新建站点"), true);
        QVERIFY(site);
        QCOMPARE(site->ConnectTries, 1);
        QCOMPARE(site->Connects, 1);
        QVERIFY(site->LastConnect > 0);
        QTest::qWait(1100);
        Action(w.get(), "acDisconnect")->trigger();
        QTRY_VERIFY(!w->Session()->LoggedIn());
        QVERIFY(site->ConnectSeconds >= 1);
    }

    void bookmarks()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QVERIFY(QDir(srv.Home()).mkpath(QStringLiteral("sub")));
        AddSite(QStringLiteral("srv"), srv, QString::fromUtf8(TPyFtpdServer::Password()), QStringLiteral("sub"));
        const QString localFolder = m_profile->Path() + QStringLiteral("/");
        {
            auto w = Make();
            QCOMPARE(Describe(BookmarkMenu(w.get())),
                     QStringLiteral("给当前目录打上书签(&B)... 编辑书签(&E)... <无书签>"));
            auto *local = Find<TFileListView>(w.get(), "lvLocal");
            local->SetPath(localFolder);

            // A local bookmark: only the local kind is offered while not connected.
            WhenModal([&](QWidget *m) {
                auto *d = qobject_cast<TfrmBookmark *>(m);
                QVERIFY(d);
                QCOMPARE(Find<QLineEdit>(d, "eLocal")->text(), QStringLiteral("本地 - ") + localFolder);
                QVERIFY(!Find<QRadioButton>(d, "rbRemote")->isEnabled());
                Find<QLineEdit>(d, "eLocal")->setText(QStringLiteral("profile"));
                Click(d, "bOk");
            });
            Action(w.get(), "mnBookmarkDirectory")->trigger();
            QCOMPARE(Describe(BookmarkMenu(w.get())), QStringLiteral("给当前目录打上书签(&B)... 编辑书签(&E)... profile"));
            local->SetPath(QStringLiteral("/"));
            Entry(BookmarkMenu(w.get()), QStringLiteral("profile"))->trigger();
            QCOMPARE(local->GetPath(), localFolder);

            // A remote bookmark of the connected site reopens its folder without a new log-in.
            Entry(SiteMenu(w.get()), QStringLiteral("srv"))->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->GetPath(), QStringLiteral("/sub/"), 10000);
            WhenModal([&](QWidget *m) {
                auto *d = qobject_cast<TfrmBookmark *>(m);
                QVERIFY(d);
                QCOMPARE(Find<QLineEdit>(d, "eRemote")->text(), QStringLiteral("srv - /sub/"));
                Find<QRadioButton>(d, "rbRemote")->click();
                Click(d, "bOk");
            });
            Action(w.get(), "mnBookmarkDirectory")->trigger();
            auto *remote = Remote(w.get());
            const QRect up = remote->visualRect(remote->model()->index(0, 0));  // ".."
            QTest::mouseClick(remote->viewport(), Qt::LeftButton, {}, up.center());
            QTest::mouseDClick(remote->viewport(), Qt::LeftButton, {}, up.center());
            QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->GetPath(), QStringLiteral("/"), 10000);
            const int attempts = m_sites->FindByName(QStringLiteral("srv"), true)->ConnectTries;
            Entry(BookmarkMenu(w.get()), QStringLiteral("srv - /sub/"))->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->GetPath(), QStringLiteral("/sub/"), 10000);
            QVERIFY(w->Session()->LoggedIn());
            QCOMPARE(m_sites->FindByName(QStringLiteral("srv"), true)->ConnectTries, attempts);
        }
        // Written at the end of the window; the password stays enciphered in the file.
        QFile file(DefaultBookmarkFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
        TBookmarkList list;
        QVERIFY(LoadBookmarks(DefaultBookmarkFileName(), list));
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1]->Password, QStringLiteral("secret"));
        QCOMPARE(list[1]->SiteName, QStringLiteral("srv"));
        QCOMPARE(list[1]->Path, QStringLiteral("/sub/"));
    }

    void bookmarkOfAnUnknownServerAsksFirst()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QVERIFY(QDir(srv.Home()).mkpath(QStringLiteral("sub")));
        TBookmarkList list;
        auto b = std::make_unique<TFtpBookmarkItem>();
        b->Name = QStringLiteral("there");
        b->Host = QStringLiteral("127.0.0.1");
        b->Port = srv.Port();
        b->UserName = QStringLiteral("tester");
        b->Password = QStringLiteral("secret");
        b->Path = QStringLiteral("/sub");
        b->SiteName = QStringLiteral("gone");
        list.push_back(std::move(b));
        QVERIFY(SaveBookmarks(DefaultBookmarkFileName(), list));

        auto w = Make();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://127.0.0.1:%1/").arg(srv.Port()), QStringLiteral("a@b"), c));
        c.Passive = true;
        w->PostConnect(c);
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 10000);
        QString question;
        AnswerBox(QMessageBox::Ok, &question);
        Entry(BookmarkMenu(w.get()), QStringLiteral("there"))->trigger();
        QCOMPARE(question, QStringLiteral("您正处于服务器的连接状态。是否断开?"));
        QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->GetPath(), QStringLiteral("/sub/"), 10000);
        QCOMPARE(w->Session()->Settings.UserName, QStringLiteral("tester"));
        QCOMPARE(Find<QLabel>(w.get(), "pRemoteHeader")->text(), QStringLiteral("127.0.0.1"));
    }
};

QTEST_MAIN(TstConnecting)
#include "tst_connecting.moc"
