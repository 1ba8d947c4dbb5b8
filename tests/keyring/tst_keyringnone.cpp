// No Secret Service on the session bus: the passwords stay in the files exactly as without a
// keyring, passwords a keyring holds are asked for at log-in and keep their marks, and the
// window says once where the passwords are kept.
#include "pc1.h"
#include "settingsio.h"
#include "sitefile.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tkeyring.h"
#include "tmessagelog.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "programfolders.h"
#include "testfiles.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

std::unique_ptr<TFtpSiteInfo> Site(const char *name, const char *password, const char *proxyPassword)
{
    auto site = std::make_unique<TFtpSiteInfo>();
    site->Tag.Name = S(name);
    site->Detail.Host = S("h.example");
    site->Detail.UserName = S("bob");
    site->Detail.Password = S(password);
    site->Detail.Anonymous = false;
    site->Proxy.ProxyPassword = S(proxyPassword);
    return site;
}

}  // namespace

class TstKeyringNone : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    TOptions m_options = DefaultOptions();

    QString Path(const char *name) const { return m_profile->FilePath(S(name)); }

private slots:
    void initTestCase()
    {
        // A bus address where nothing listens: no session bus, so no Secret Service.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnel-test-bus");
    }

    void init() { m_profile = std::make_unique<TTempProfile>(); }
    void cleanup() { m_profile.reset(); }

    // The site file and the settings file come out byte for byte as without a keyring.
    void filesAsWithoutKeyring()
    {
        TKeyring keyring(m_profile->Path());
        QVERIFY(!keyring.Available());
        keyring.OnMoveQuestion = [] { return true; };
        QByteArray written[2];
        for (int withKeyring : {0, 1}) {
            TSiteManager store(Path("FtpSites.SMF"));
            store.SetKeyring(withKeyring ? &keyring : nullptr);
            store.AddSite(Site("alpha", "pw-a", "prx-a"));
            store.RenumberSites();
            QVERIFY(store.SaveSites());
            written[withKeyring] = ReadFile(Path("FtpSites.SMF"));

            TOptions options = DefaultOptions();
            options.FtpProxyPassword = S("opt-proxy");
            TSettingsStore settings(Path("Tarnel.ini"));
            SaveOptions(settings, options, withKeyring ? &keyring : nullptr);
            QVERIFY(settings.Sync());
            written[withKeyring] += ReadFile(Path("Tarnel.ini"));
        }
        QCOMPARE(written[1], written[0]);
        QVERIFY(written[0].contains(EncryptPassword("pw-a")));
        QVERIFY(written[0].contains(EncryptPassword("prx-a")));
        QVERIFY(written[0].contains(EncryptPassword("opt-proxy")));
    }

    // A file whose passwords a keyring holds, read where there is none: the sites ask at
    // log-in, and saving keeps the marks, so the passwords come back where the keyring is.
    void keyringPasswordsUnreachable()
    {
        {
            TSiteList sites;
            sites.push_back(Site("alpha", "pw-a", "prx-a"));
            sites.push_back(Site("beta", "pw-b", ""));
            const TSiteKeyringMarks marks{{"k-alpha", kfPassword | kfProxyPassword}, {"k-beta", 0}};
            QFile file(Path("FtpSites.SMF"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(WriteSiteFile(file, sites, marks));
        }
        QVERIFY(!ReadFile(Path("FtpSites.SMF")).contains(EncryptPassword("pw-a")));
        QVERIFY(ReadFile(Path("FtpSites.SMF")).contains(EncryptPassword("pw-b")));

        TKeyring keyring(m_profile->Path());
        TSiteManager store(Path("FtpSites.SMF"));
        store.SetKeyring(&keyring);
        QCOMPARE(store.LoadSites(m_options), TSiteFileResult::Loaded);
        const TFtpSiteInfo *alpha = store.FindByName(S("alpha"), true);
        QCOMPARE(alpha->Detail.Password, QString());
        QCOMPARE(alpha->Proxy.ProxyPassword, QString());
        QVERIFY(alpha->Detail.AskPassword);
        QCOMPARE(store.FindByName(S("beta"), true)->Detail.Password, S("pw-b"));
        QVERIFY(store.SaveSites());

        QFile file(Path("FtpSites.SMF"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TSiteFileContents contents = ReadSiteFile(file, m_options);
        QCOMPARE(contents.Marks[0].Key, QByteArray("k-alpha"));
        QCOMPARE(contents.Marks[0].Fields, quint8(kfPassword | kfProxyPassword));
        QCOMPARE(contents.Marks[1].Fields, quint8(0));
        QCOMPARE(contents.Sites[1]->Detail.Password, S("pw-b"));
    }

    void windowSaysOnceWherePasswordsAre()
    {
        StartProgramFolders();
        TKeyring keyring(m_profile->Path());
        TSiteManager sites;
        sites.SetKeyring(&keyring);
        TRecordingSoundPlayer sounds;
        TTestWindow window(sites, sounds);
        const QString line = S("没有系统密钥环 (Secret Service): 密码加密保存在站点文件");
        QTRY_VERIFY(window.MessageLog()->toPlainText().contains(line));
        QTest::qWait(100);
        const QString log = window.MessageLog()->toPlainText();
        QCOMPARE(log.count(line), 1);
        QVERIFY2(log.contains(sites.FileName()), qPrintable(log));
    }
};

QTEST_MAIN(TstKeyringNone)
#include "tst_keyringnone.moc"
