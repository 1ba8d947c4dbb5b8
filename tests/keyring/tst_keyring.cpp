// The sites' and the options' passwords in a real keyring (gnome-keyring on a private bus):
// what the keyring holds, read through the Secret Service, and what the files keep, as bytes.
#include "pc1.h"
#include "settingsio.h"
#include "sitefile.h"
#include "tkeyring.h"
#include "tsecretservice.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "ttempprofile.h"
#include "testfiles.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <memory>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

std::unique_ptr<TFtpSiteInfo> Site(const char *name, const char *user, const char *password,
                                   const char *proxyPassword = "")
{
    auto site = std::make_unique<TFtpSiteInfo>();
    site->Tag.Name = S(name);
    site->Detail.Host = S("h.example");
    site->Detail.UserName = S(user);
    site->Detail.Password = S(password);
    site->Detail.Anonymous = false;
    site->Detail.AskPassword = site->Detail.Password.isEmpty();
    site->Proxy.ProxyPassword = S(proxyPassword);
    return site;
}

// Neither the password nor its enciphered form is in the bytes.
bool Holds(const QByteArray &bytes, const char *password)
{
    return bytes.contains(password) || bytes.contains(EncryptPassword(QByteArray(password)));
}

// "attribute.owner = site:..." of every item that secret-tool listed.
QStringList Owners(const QByteArray &listing)
{
    QStringList owners;
    const QRegularExpression owner(QStringLiteral("attribute\\.owner = (\\S+)"));
    for (auto it = owner.globalMatch(QString::fromUtf8(listing)); it.hasNext();)
        owners << it.next().captured(1);
    return owners;
}

}  // namespace

class TstKeyring : public QObject {
    Q_OBJECT

    std::unique_ptr<TSecretService> m_service;
    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TKeyring> m_keyring;
    TOptions m_options = DefaultOptions();

    QString Profile() const { return m_profile->Path(); }
    QString FileName() const { return m_profile->FilePath(QStringLiteral("FtpSites.SMF")); }
    QByteArray Items(const char *field) const
    {
        return m_service->Search({S("profile"), Profile(), S("field"), S(field)});
    }
    // A store on the profile's site file with a keyring of its own, as a new run of the program.
    std::unique_ptr<TSiteManager> Store(std::unique_ptr<TKeyring> &keyring) const
    {
        keyring = std::make_unique<TKeyring>(Profile());
        auto store = std::make_unique<TSiteManager>(FileName());
        store->SetKeyring(keyring.get());
        return store;
    }
    const TFtpSiteInfo *Find(const TSiteManager &store, const char *name) const
    {
        return store.FindByName(S(name), true);
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<TSecretService>();
        QVERIFY2(m_service->IsRunning(), qPrintable(m_service->ErrorText()));
    }

    void cleanupTestCase() { m_service.reset(); }

    void init() { m_profile = std::make_unique<TTempProfile>(); }

    void cleanup()
    {
        m_keyring.reset();
        m_profile.reset();
    }

    // Log-in and proxy passwords go to the keyring, one labelled item each; the file keeps
    // empty passwords, so a reader that knows no keyring sees sites that ask at log-in.
    void sitePasswordsLiveInTheKeyring()
    {
        {
            auto store = Store(m_keyring);
            QVERIFY(m_keyring->Available());
            auto folder = std::make_unique<TFtpSiteInfo>();
            folder->Tag.IsFolder = true;
            folder->Tag.Name = S("文件夹");
            store->AddSite(std::move(folder));
            store->AddSite(Site("alpha", "bob", "s3cret-α", "prx-9"));
            store->AddSite(Site("carol", "carol", ""));
            auto anonymous = Site("anon", "anonymous", "me@mail.example");
            anonymous->Detail.Anonymous = true;
            store->AddSite(std::move(anonymous));
            store->RenumberSites();
            QVERIFY(store->SaveSites());
        }
        const QByteArray bytes = ReadFile(FileName());
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!Holds(bytes, "s3cret-α"));
        QVERIFY(!Holds(bytes, "prx-9"));
        QVERIFY(Holds(bytes, "me@mail.example"));  // an anonymous log-in's address is no secret

        const QByteArray logins = Items("password");
        QVERIFY2(logins.contains("label = Tarnel: alpha (bob@h.example) 密码\n"), logins.constData());
        QVERIFY(logins.contains("secret = s3cret-α\n"));
        QCOMPARE(logins.count("secret = "), 1);
        const QByteArray proxies = Items("proxy-password");
        QVERIFY2(proxies.contains("label = Tarnel: alpha (bob@h.example) 代理密码\n"), proxies.constData());
        QVERIFY(proxies.contains("secret = prx-9\n"));
        QCOMPARE(proxies.count("secret = "), 1);

        QFile file(FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TSiteFileContents old = ReadSiteFile(file, m_options);
        QCOMPARE(old.Result, TSiteFileResult::Loaded);
        QCOMPARE(old.Sites[1]->Detail.Password, QString());
        QVERIFY(old.Sites[1]->Detail.AskPassword);
        QCOMPARE(old.Sites[1]->Proxy.ProxyPassword, QString());

        std::unique_ptr<TKeyring> keyring;
        auto reread = Store(keyring);
        QCOMPARE(reread->LoadSites(m_options), TSiteFileResult::Loaded);
        QCOMPARE(Find(*reread, "alpha")->Detail.Password, S("s3cret-α"));
        QCOMPARE(Find(*reread, "alpha")->Proxy.ProxyPassword, S("prx-9"));
        QVERIFY(!Find(*reread, "alpha")->Detail.AskPassword);
        QVERIFY(Find(*reread, "carol")->Detail.AskPassword);
        QCOMPARE(Find(*reread, "anon")->Detail.Password, S("me@mail.example"));
    }

    // A file written before the keyring keeps its passwords until the user says yes, asked
    // once however often the store saves; a password entered since goes to the keyring anyway.
    void filePasswordsMoveOnlyWithYes_data()
    {
        QTest::addColumn<int>("answer");  // -1: no question (tarnel-cli), 0 no, 1 yes
        QTest::newRow("no question") << -1;
        QTest::newRow("no") << 0;
        QTest::newRow("yes") << 1;
    }
    void filePasswordsMoveOnlyWithYes()
    {
        QFETCH(int, answer);
        {
            TSiteManager old(FileName());
            old.AddSite(Site("alpha", "bob", "old-pw1"));
            old.RenumberSites();
            QVERIFY(old.SaveSites());
        }
        QVERIFY(Holds(ReadFile(FileName()), "old-pw1"));

        auto store = Store(m_keyring);
        int asked = 0;
        if (answer >= 0)
            m_keyring->OnMoveQuestion = [&asked, answer] {
                ++asked;
                return answer == 1;
            };
        QCOMPARE(store->LoadSites(m_options), TSiteFileResult::Loaded);
        QCOMPARE(Find(*store, "alpha")->Detail.Password, S("old-pw1"));
        auto fresh = Site("beta", "bob", "new-pw2");
        fresh->Tag.SiteId = store->NewSiteId();
        store->AddSite(std::move(fresh));
        QVERIFY(store->SaveSites());
        QVERIFY(store->SaveSites());

        QCOMPARE(asked, answer >= 0 ? 1 : 0);
        const QByteArray bytes = ReadFile(FileName());
        QCOMPARE(Holds(bytes, "old-pw1"), answer != 1);
        QCOMPARE(Items("password").contains("secret = old-pw1\n"), answer == 1);
        QVERIFY(!Holds(bytes, "new-pw2"));
        QVERIFY(Items("password").contains("secret = new-pw2\n"));

        std::unique_ptr<TKeyring> keyring;
        auto reread = Store(keyring);
        QCOMPARE(reread->LoadSites(m_options), TSiteFileResult::Loaded);
        QCOMPARE(Find(*reread, "alpha")->Detail.Password, S("old-pw1"));
        QCOMPARE(Find(*reread, "beta")->Detail.Password, S("new-pw2"));
    }

    // A renamed site keeps its items (their label follows the name); a deleted site's items
    // go; a cleared password leaves no item behind.
    void renameKeepsDeleteRemoves()
    {
        auto store = Store(m_keyring);
        store->AddSite(Site("alpha", "bob", "pw-alpha", "prx-alpha"));
        store->AddSite(Site("beta", "bob", "pw-beta", "prx-beta"));
        store->AddSite(Site("gamma", "bob", "pw-gamma"));
        store->RenumberSites();
        QVERIFY(store->SaveSites());
        const QStringList owners = Owners(Items("password"));
        QCOMPARE(owners.size(), 3);

        // As the site manager window stores its tree: the list rebuilt from copies.
        std::vector<TFtpSiteInfo> copies;
        for (int i = 0; i < store->SiteCount(); ++i)
            copies.push_back(store->GetSite(i));
        store->ClearSites();
        copies[0].Tag.Name = S("alpha 改名");
        copies[2].Detail.Password.clear();
        copies[2].Detail.AskPassword = true;
        for (const int i : {0, 2})
            store->AddSite(std::make_unique<TFtpSiteInfo>(copies[size_t(i)]));
        QVERIFY(store->SaveSites());

        const QByteArray logins = Items("password");
        QCOMPARE(logins.count("secret = "), 1);
        QVERIFY2(logins.contains("label = Tarnel: alpha 改名 (bob@h.example) 密码\n"), logins.constData());
        QVERIFY(logins.contains("secret = pw-alpha\n"));
        QVERIFY(owners.contains(Owners(logins).value(0)));  // the same item, not a new one
        const QByteArray proxies = Items("proxy-password");
        QCOMPARE(proxies.count("secret = "), 1);
        QVERIFY(proxies.contains("secret = prx-alpha\n"));

        std::unique_ptr<TKeyring> keyring;
        auto reread = Store(keyring);
        QCOMPARE(reread->LoadSites(m_options), TSiteFileResult::Loaded);
        QCOMPARE(Find(*reread, "alpha 改名")->Detail.Password, S("pw-alpha"));
        QVERIFY(Find(*reread, "gamma")->Detail.AskPassword);
    }

    // The options' proxy password: in the keyring, the settings file keeping an empty value
    // and the mark; one the file held moves only with the user's yes.
    void optionsProxyPassword()
    {
        const QString ini = m_profile->FilePath(QStringLiteral("Tarnel.ini"));
        TOptions options = DefaultOptions();
        options.FtpProxyPassword = S("opt-proxy-1");
        {
            TSettingsStore store(ini);
            SaveOptions(store, options);
            QVERIFY(store.Sync());
        }
        QVERIFY(Holds(ReadFile(ini), "opt-proxy-1"));
        m_keyring = std::make_unique<TKeyring>(Profile());
        {
            TSettingsStore store(ini);
            SaveOptions(store, options, m_keyring.get());  // no question: stays
            QVERIFY(store.Sync());
        }
        QVERIFY(Holds(ReadFile(ini), "opt-proxy-1"));
        m_keyring->OnMoveQuestion = [] { return true; };
        {
            TSettingsStore store(ini);
            SaveOptions(store, options, m_keyring.get());
            QVERIFY(store.Sync());
        }
        const QByteArray bytes = ReadFile(ini);
        QVERIFY2(!Holds(bytes, "opt-proxy-1"), bytes.constData());
        QVERIFY(bytes.contains("FtpProxyPasswordKeyring=1"));
        const QByteArray item = m_service->Search({S("profile"), Profile(), S("owner"), S("options")});
        QVERIFY2(item.contains("secret = opt-proxy-1\n"), item.constData());
        QVERIFY(item.contains("label = Tarnel: 选项 代理密码\n"));

        TKeyring keyring(Profile());
        TSettingsStore store(ini);
        TOptions reread = DefaultOptions();
        LoadOptions(store, reread, &keyring);
        QCOMPARE(reread.FtpProxyPassword, S("opt-proxy-1"));
        TOptions withoutKeyring = DefaultOptions();
        LoadOptions(store, withoutKeyring);
        QCOMPARE(withoutKeyring.FtpProxyPassword, QString());
    }

    // Declared last: the keyring stays locked. Dismissing the unlock prompt once leaves the
    // passwords to the log-in prompt, asks no more in that run and loses nothing on saving.
    void lockedKeyringAsksOnceThenAtLogIn()
    {
        {
            auto store = Store(m_keyring);
            store->AddSite(Site("alpha", "bob", "pw-locked", "prx-locked"));
            store->AddSite(Site("beta", "bob", "pw-locked2"));
            store->RenumberSites();
            QVERIFY(store->SaveSites());
        }
        m_keyring.reset();
        QVERIFY(m_service->Lock());
        const int promptsBefore = m_service->Prompts();

        auto store = Store(m_keyring);
        QCOMPARE(store->LoadSites(m_options), TSiteFileResult::Loaded);
        QVERIFY(m_keyring->Refused());
        for (const char *name : {"alpha", "beta"}) {
            QCOMPARE(Find(*store, name)->Detail.Password, QString());
            QVERIFY(Find(*store, name)->Detail.AskPassword);
        }
        QVERIFY(store->SaveSites());
        QTRY_COMPARE(m_service->Prompts(), promptsBefore + 1);
        QTest::qWait(200);
        QCOMPARE(m_service->Prompts(), promptsBefore + 1);

        QFile file(FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TSiteFileContents contents = ReadSiteFile(file, m_options);
        QCOMPARE(contents.Marks.size(), size_t(2));
        QCOMPARE(contents.Marks[0].Fields, quint8(kfPassword | kfProxyPassword));
        QCOMPARE(contents.Marks[1].Fields, quint8(kfPassword));
    }
};

QTEST_GUILESS_MAIN(TstKeyring)
#include "tst_keyring.moc"
