// The connect dialog on its own: what typing a host fills in, the anonymous and proxy
// switches, the port box, what "确定" stores in the site store and the host history.
#include "dialogutil.h"
#include "programfolders.h"
#include "settingsio.h"
#include "tfrmconnectto.h"
#include "tsitemanager.h"
#include "ttempprofile.h"
#include "uitest.h"

#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

class TstConnectDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    std::unique_ptr<TSettingsStore> m_store;
    TOptions m_options;

    std::unique_ptr<TfrmConnectTo> Make()
    {
        auto d = std::make_unique<TfrmConnectTo>(*m_sites, *m_store, m_options);
        d->show();
        return d;
    }
    static void TypeHost(TfrmConnectTo *d, const QString &host)
    {
        Find<QComboBox>(d, "cbHost")->setEditText(host);
    }
    static QLineEdit *Edit(TfrmConnectTo *d, const char *name) { return Find<QLineEdit>(d, name); }
    static QCheckBox *Check(TfrmConnectTo *d, const char *name) { return Find<QCheckBox>(d, name); }
    void AddSite(const QString &host, const QString &user, const QString &password)
    {
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("stored ") + user;
        site->Tag.SiteId = m_sites->NewSiteId();
        site->Detail.Host = host;
        site->Detail.UserName = user;
        site->Detail.Password = password;
        site->Detail.Anonymous = false;
        site->Detail.RemoteDir = QStringLiteral("/pub");
        site->Detail.LocalDir = QStringLiteral("/tmp");
        site->Proxy.UseOwnProxy = 1;
        site->Proxy.ProxyType = 2;
        site->Proxy.ProxyHost = QStringLiteral("gate");
        site->Proxy.ProxyPassword = QStringLiteral("gatepw");
        site->ConnectTries = 7;
        m_sites->AddSite(std::move(site));
    }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
        m_store = std::make_unique<TSettingsStore>();
        m_options = DefaultOptions();
        m_options.UserEmail = QStringLiteral("me@example.org");
        m_options.PassiveMode = 1;
    }

    void cleanup()
    {
        m_store.reset();
        m_sites.reset();
        m_profile.reset();
    }

    void labelsNameTheirControls()
    {
        auto d = Make();
        QCOMPARE(d->windowTitle(), QStringLiteral("连接到"));
        QCOMPARE(Find<QComboBox>(d.get(), "cbHost")->accessibleName(), QStringLiteral("服务器:"));
        QCOMPARE(Edit(d.get(), "ePort")->accessibleName(), QStringLiteral("端口:"));
        QCOMPARE(Edit(d.get(), "eProxyHost")->accessibleName(), QStringLiteral("主机:"));
        QVERIFY(!Find<QPushButton>(d.get(), "bOk")->isEnabled());
        QVERIFY(Check(d.get(), "ckPassive")->isChecked());
    }

    void typedHostFillsFromItsSite()
    {
        AddSite(QStringLiteral("Ftp.Example.org"), QStringLiteral("bob"), QStringLiteral("pw"));
        auto d = Make();
        TypeHost(d.get(), QStringLiteral("ftp.EXAMPLE.org"));
        QVERIFY(Find<QPushButton>(d.get(), "bOk")->isEnabled());
        QCOMPARE(Edit(d.get(), "eUsername")->text(), QStringLiteral("bob"));
        QCOMPARE(Edit(d.get(), "ePassword")->text(), QStringLiteral("pw"));
        QCOMPARE(Edit(d.get(), "eRemoteDir")->text(), QStringLiteral("/pub"));
        QCOMPARE(Edit(d.get(), "eLocalDir")->text(), QStringLiteral("/tmp"));
        QVERIFY(!Check(d.get(), "ckAnonymous")->isChecked());
        QVERIFY(!Check(d.get(), "ckUseDefault")->isChecked());
        QCOMPARE(SelectedProxyType(Find<QComboBox>(d.get(), "cbProxyType")), 2);
        QCOMPARE(Edit(d.get(), "eProxyHost")->text(), QStringLiteral("gate"));
        QVERIFY(Find<QWidget>(d.get(), "pProxyDetil")->isEnabled());

        // One more letter: an unknown host, and nothing of the site stays, its proxy neither.
        TypeHost(d.get(), QStringLiteral("ftp.EXAMPLE.orgx"));
        QCOMPARE(Edit(d.get(), "eUsername")->text(), QStringLiteral("anonymous"));
        QCOMPARE(Edit(d.get(), "ePassword")->text(), QStringLiteral("me@example.org"));
        QVERIFY(Edit(d.get(), "eRemoteDir")->text().isEmpty());
        QVERIFY(Check(d.get(), "ckAnonymous")->isChecked());
        QVERIFY(Check(d.get(), "ckUseDefault")->isChecked());
        QVERIFY(Edit(d.get(), "eProxyHost")->text().isEmpty());
        QVERIFY(Edit(d.get(), "eProxyPass")->text().isEmpty());
        QVERIFY(!Find<QWidget>(d.get(), "pProxy")->isEnabled());

        TypeHost(d.get(), QString());
        QVERIFY(!Find<QPushButton>(d.get(), "bOk")->isEnabled());
    }

    void schemeNotOfferedShowsNone()
    {
        AddSite(QStringLiteral("h.example"), QStringLiteral("bob"), QStringLiteral("pw"));
        TFtpSiteInfo site = m_sites->GetSite(0);
        site.Proxy.ProxyType = 9;  // stored, but not one the list offers
        m_sites->SetSite(0, site);
        auto d = Make();
        TypeHost(d.get(), QStringLiteral("h.example"));
        auto *scheme = Find<QComboBox>(d.get(), "cbProxyType");
        QCOMPARE(scheme->currentIndex(), 0);
        QCOMPARE(SelectedProxyType(scheme), 0);
        QVERIFY(!Find<QWidget>(d.get(), "pProxyDetil")->isEnabled());
    }

    void anonymousBoxKeepsTheTypedLogIn()
    {
        auto d = Make();
        TypeHost(d.get(), QStringLiteral("h.example"));
        QCheckBox *anonymous = Check(d.get(), "ckAnonymous");
        QVERIFY(anonymous->isChecked());
        QVERIFY(!Edit(d.get(), "eUsername")->isEnabled());
        anonymous->click();
        QVERIFY(Edit(d.get(), "eUsername")->isEnabled());
        QCOMPARE(Edit(d.get(), "ePassword")->echoMode(), QLineEdit::Password);
        Edit(d.get(), "eUsername")->setText(QStringLiteral("carol"));
        Edit(d.get(), "ePassword")->setText(QStringLiteral("c-pw"));
        anonymous->click();
        QCOMPARE(Edit(d.get(), "eUsername")->text(), QStringLiteral("anonymous"));
        QCOMPARE(Edit(d.get(), "ePassword")->text(), QStringLiteral("me@example.org"));
        QCOMPARE(Edit(d.get(), "ePassword")->echoMode(), QLineEdit::Normal);
        QVERIFY(!Check(d.get(), "ckSavePassword")->isEnabled());
        anonymous->click();
        QCOMPARE(Edit(d.get(), "eUsername")->text(), QStringLiteral("carol"));
        QCOMPARE(Edit(d.get(), "ePassword")->text(), QStringLiteral("c-pw"));
    }

    void portBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // after typing
        QTest::addColumn<QString>("left");   // after leaving the box
        QTest::newRow("in range") << QStringLiteral("2121") << QStringLiteral("2121") << QStringLiteral("2121");
        QTest::newRow("above 65535") << QStringLiteral("70000") << QStringLiteral("7000") << QStringLiteral("7000");
        QTest::newRow("letters") << QStringLiteral("ftp") << QString() << QStringLiteral("21");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("21");
    }

    void portBox()
    {
        QFETCH(QString, typed);
        auto d = Make();
        auto *port = Find<TNumericEdit>(d.get(), "ePort");
        port->clear();
        QTest::keyClicks(port, typed);
        QTEST(port->text(), "shown");
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(port, &out);
        QTEST(port->text(), "left");
    }

    void okStoresTheSite_data()
    {
        QTest::addColumn<QString>("user");  // empty: anonymous
        QTest::addColumn<bool>("savePassword");
        QTest::addColumn<bool>("eveStored");  // a second site of the host, for "eve"
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("askPassword");
        // A stored site of the host exists for "bob" with password "pw"; typing the host finds it.
        QTest::newRow("same user updates") << QStringLiteral("bob") << true << false << QStringLiteral("new") << false;
        QTest::newRow("password not saved") << QStringLiteral("bob") << false << false << QString() << true;
        QTest::newRow("other user updates the found site") << QStringLiteral("eve") << true << false
                                                           << QStringLiteral("new") << false;
        QTest::newRow("anonymous updates the found site") << QString() << true << false << QString() << true;
        QTest::newRow("other user's own site updates") << QStringLiteral("eve") << true << true
                                                       << QStringLiteral("new") << false;
    }

    void okStoresTheSite()
    {
        QFETCH(QString, user);
        QFETCH(bool, savePassword);
        QFETCH(bool, eveStored);
        AddSite(QStringLiteral("h.example"), QStringLiteral("bob"), QStringLiteral("pw"));
        if (eveStored)
            AddSite(QStringLiteral("h.example"), QStringLiteral("eve"), QStringLiteral("evepw"));
        const int sitesBefore = m_sites->SiteCount();
        const int updated = eveStored ? 1 : 0;
        const qint32 updatedId = m_sites->GetSite(updated).Tag.SiteId;
        const QString updatedName = m_sites->GetSite(updated).Tag.Name;
        {
            auto d = Make();
            TypeHost(d.get(), QStringLiteral("H.example"));
            if (user.isEmpty()) {
                if (!Check(d.get(), "ckAnonymous")->isChecked())
                    Check(d.get(), "ckAnonymous")->click();
            } else {
                Edit(d.get(), "eUsername")->setText(user);
                Edit(d.get(), "ePassword")->setText(QStringLiteral("new"));
            }
            Check(d.get(), "ckSavePassword")->setChecked(savePassword);
            Click(d.get(), "bOk");
            QCOMPARE(d->result(), int(QDialog::Accepted));
            // The connection uses the password as typed, saved or not.
            QCOMPARE(d->DialogSite().Detail.Password,
                     user.isEmpty() ? QStringLiteral("me@example.org") : QStringLiteral("new"));
        }
        // Never a second site of one host beside the one the dialog showed.
        QCOMPARE(m_sites->SiteCount(), sitesBefore);
        const TFtpSiteInfo site = m_sites->GetSite(updated);
        QCOMPARE(site.Tag.SiteId, updatedId);
        QCOMPARE(site.Tag.Name, updatedName);
        QCOMPARE(site.ConnectTries, 7);
        QCOMPARE(site.Detail.Host, QStringLiteral("H.example"));
        QCOMPARE(site.Detail.UserName, user.isEmpty() ? QStringLiteral("anonymous") : user);
        QTEST(site.Detail.Password, "storedPassword");
        QTEST(site.Detail.AskPassword, "askPassword");
        if (eveStored)
            QCOMPARE(m_sites->GetSite(0).Detail.Password, QStringLiteral("pw"));

        // Written on closing; an anonymous site reads back with the address of the options, and
        // the host brings back the log-in just used.
        TSiteManager reread;
        QCOMPARE(reread.LoadSites(m_options), TSiteFileResult::Loaded);
        QCOMPARE(reread.SiteCount(), m_sites->SiteCount());
        if (user.isEmpty())
            QCOMPARE(reread.GetSite(0).Detail.Password, QStringLiteral("me@example.org"));
        if (!eveStored) {
            auto d = Make();
            TypeHost(d.get(), QStringLiteral("h.example"));
            QCOMPARE(Edit(d.get(), "eUsername")->text(), user.isEmpty() ? QStringLiteral("anonymous") : user);
        }
    }

    void hostHistory()
    {
        for (int i = 1; i <= 21; ++i) {
            auto d = Make();
            TypeHost(d.get(), QStringLiteral("host%1").arg(i));
            Click(d.get(), "bOk");
        }
        TRegList stored;
        LoadRegList(*m_store, kHostHistoryKey, stored);
        QCOMPARE(stored.Entries.size(), 20);
        QCOMPARE(stored.Entries.first(), QStringLiteral("host21"));
        QCOMPARE(stored.Entries.last(), QStringLiteral("host2"));

        auto d = Make();
        auto *host = Find<QComboBox>(d.get(), "cbHost");
        QCOMPARE(host->count(), 20);
        QCOMPARE(host->itemText(5), QStringLiteral("host16"));
        emit host->activated(5);
        QCOMPARE(host->currentText(), QStringLiteral("host16"));
        QCOMPARE(host->itemText(0), QStringLiteral("host16"));
        // A host that differs only in letter case replaces its entry.
        TypeHost(d.get(), QStringLiteral("HOST3"));
        Click(d.get(), "bOk");
        QCOMPARE(d->HostHistory().first(), QStringLiteral("HOST3"));
        QCOMPARE(d->HostHistory().count(QStringLiteral("host3")), 0);
        QCOMPARE(d->HostHistory().size(), 20);
    }

    void proxySchemeNeedsAHost()
    {
        auto d = Make();
        TypeHost(d.get(), QStringLiteral("h.example"));
        Check(d.get(), "ckUseDefault")->setChecked(false);
        Find<QComboBox>(d.get(), "cbProxyType")->setCurrentIndex(1);
        QVERIFY(Find<QWidget>(d.get(), "pProxyDetil")->isEnabled());
        QString text;
        AnswerBox(QMessageBox::Ok, &text);
        Click(d.get(), "bOk");
        QTRY_COMPARE(text, QStringLiteral("请输入代理服务器信息!"));
        QVERIFY(d->isVisible());
        QCOMPARE(m_sites->SiteCount(), 0);

        Edit(d.get(), "eProxyHost")->setText(QStringLiteral("gate"));
        Click(d.get(), "bOk");
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->DialogSite().Proxy.UseOwnProxy, 1);
        QCOMPARE(d->DialogSite().Proxy.ProxyHost, QStringLiteral("gate"));
    }

    void cancelWritesTheFileUnchanged()
    {
        AddSite(QStringLiteral("h.example"), QStringLiteral("bob"), QStringLiteral("pw"));
        QVERIFY(m_sites->SaveSites());
        QFile file(m_sites->FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY(file.remove());
        {
            auto d = Make();
            TypeHost(d.get(), QStringLiteral("h.example"));
            Edit(d.get(), "eUsername")->setText(QStringLiteral("changed"));
            Click(d.get(), "Button2");
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
};

QTEST_MAIN(TstConnectDialog)
#include "tst_connectdialog.moc"
