// tarnel-cli --site with the site's password in a real keyring: it logs in with it, never
// prints it, and moves no password out of a file.
#include "clifixture.h"
#include "pc1.h"
#include "programfolders.h"
#include "tkeyring.h"
#include "tsecretservice.h"
#include "tsitemanager.h"

class TstKeyringCli : public QObject, TCliServerFixture {
    Q_OBJECT

    std::unique_ptr<TSecretService> m_service;

    // SiteFile appends the name without a separator, so ProfileFolder must already end in one.
    QString Profile() const { return ComputeProgramFolders().ProfileFolder; }
    QString SiteFile() const { return Profile() + S("FtpSites.SMF"); }
    TSiteList ReadSites() const
    {
        QFile file(SiteFile());
        // A missing or unreadable site file gives an empty list rather than failing.
        return file.open(QIODevice::ReadOnly) ? ReadSiteFile(file, TOptions()).Sites : TSiteList();
    }

    // With a null keyring the password is written encrypted into the site file; with a keyring,
    // the file check in siteFromKeyring expects it kept out of the file.
    void StoreSite(TKeyring *keyring)
    {
        TSiteManager sites(SiteFile());
        sites.SetKeyring(keyring);
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = S("密钥站点");
        site->Detail.Host = S("127.0.0.1");
        // The site points at the fixture's running FTP server, so Setup must have run first.
        site->Detail.Port = m_server->Port();
        site->Detail.UserName = QString::fromUtf8(TPyFtpdServer::User());
        site->Detail.Password = QString::fromUtf8(TPyFtpdServer::Password());
        site->Detail.Anonymous = false;
        sites.AddSite(std::move(site));
        sites.RenumberSites();
        QVERIFY(sites.SaveSites());
    }

    QProcessEnvironment SiteEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TARNEL_PASSWORD"));  // the site's own password is used
        return env;
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<TSecretService>();
        QVERIFY2(m_service->IsRunning(), qPrintable(m_service->ErrorText()));
        // The Secret Service is started before the fixture, so the CLI runs can reach it.
        QVERIFY(Setup());
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_service.reset();
    }
    void init() { Reset(); }

    void siteFromKeyring()
    {
        QVERIFY(WriteFile(Home("/k.txt"), "key"));
        TKeyring keyring(Profile());
        StoreSite(&keyring);
        QVERIFY(!ReadFile(SiteFile()).contains(EncryptPassword(TPyFtpdServer::Password())));
        QVERIFY(m_service->Search({S("profile"), Profile()}).contains("secret = " + TPyFtpdServer::Password()));

        // -v makes the run verbose, which widens the output that must not show the password.
        const TRun run = Cli({S("ls"), S("-v"), S("--site"), S("密钥站点"), S("/")}, SiteEnvironment());
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QVERIFY(run.Out.contains("k.txt"));
        QVERIFY(!run.Out.contains(TPyFtpdServer::Password()));
        QVERIFY(!run.Err.contains(TPyFtpdServer::Password()));
    }

    // A site file written before the keyring: tarnel-cli uses it and leaves it as it was, but
    // for the run's statistics.
    void filePasswordStaysInTheFile()
    {
        StoreSite(nullptr);
        const TSiteList before = ReadSites();
        const TRun run = Cli({S("ls"), S("--site"), S("密钥站点"), S("/")}, SiteEnvironment());
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        // The encrypted password is still in the file, so nothing was moved to a keyring.
        QVERIFY(ReadFile(SiteFile()).contains(EncryptPassword(TPyFtpdServer::Password())));
        const TSiteList after = ReadSites();
        QCOMPARE(after.size(), size_t(1));
        // Only the connection count may change, by exactly one for this run.
        QCOMPARE(after[0]->Connects, before[0]->Connects + 1);
        TFtpSiteInfo uncounted = *after[0];
        // Copying the old counts over a copy of the new entry means the equality below passes only
        // if every other field is unchanged.
        TSiteCounts::Of(*before[0]).CopyTo(uncounted);
        QVERIFY(uncounted == *before[0]);
    }
};

QTEST_GUILESS_MAIN(TstKeyringCli)
#include "tst_keyringcli.moc"
