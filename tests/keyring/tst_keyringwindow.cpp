// The main window with a keyring that answers: passwords a file holds move there after the
// window's one question, answered in its message box.
#include "pc1.h"
#include "programfolders.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tftpmainthread.h"
#include "tpyftpdserver.h"
#include "tkeyring.h"
#include "tmessagelog.h"
#include "tsecretservice.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "uitest.h"
#include "testfiles.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QInputDialog>

#include <memory>

namespace {

}  // namespace

// Every slot shares one TSecretService, started once in initTestCase, and one TTempProfile. The
// keyring items the tests look for are searched in that service. cleanupTestCase tears both down
// again.
class TstKeyringWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TSecretService> m_service;
    std::unique_ptr<TTempProfile> m_profile;

private slots:
    // The service must be running before anything else. If it is not, QVERIFY2 fails the whole
    // class and shows the service's own error text. The temporary profile is made before
    // StartProgramFolders runs.
    void initTestCase()
    {
        m_service = std::make_unique<TSecretService>();
        QVERIFY2(m_service->IsRunning(), qPrintable(m_service->ErrorText()));
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
    }

    void cleanupTestCase()
    {
        // Teardown runs in the reverse order of setup: the profile goes first, then the service.
        m_profile.reset();
        m_service.reset();
    }

    // There are two rows, one answering the message box with Yes and one with No. The button is
    // stored as an int so the data table can hold it.
    void filePasswordsMoveAfterTheQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }
    void filePasswordsMoveAfterTheQuestion()
    {
        QFETCH(int, answer);
        const bool yes = answer == QMessageBox::Yes;
        const QString fileName = TSiteManager::DefaultFileName();
        // Each row uses a different password. That way the file and keyring checks below cannot
        // match a secret left behind by the other row.
        const QByteArray password = yes ? "window-pw-yes" : "window-pw-no";
        {
            // A manager with no keyring saves the site file with the password inside it. The next
            // load then finds a password held by the file.
            TSiteManager old;
            auto site = std::make_unique<TFtpSiteInfo>();
            site->Tag.Name = QStringLiteral("alpha");
            site->Detail.Host = QStringLiteral("h.example");
            site->Detail.UserName = QStringLiteral("bob");
            site->Detail.Password = QString::fromUtf8(password);
            site->Detail.Anonymous = false;
            old.AddSite(std::move(site));
            old.RenumberSites();
            QVERIFY(old.SaveSites());
        }
        // The keyring is keyed by the profile folder. The service search at the end filters on
        // this same folder.
        TKeyring keyring(ProgramFolders().ProfileFolder);
        TSiteManager sites;
        sites.SetKeyring(&keyring);
        QCOMPARE(sites.LoadSites(DefaultOptions()), TSiteFileResult::Loaded);
        TRecordingSoundPlayer sounds;
        {
            // The window lives only inside this block. AnswerBox arms the reply to the next
            // message box and copies that box's text into question.
            TTestWindow window(sites, sounds);
            QString question;
            AnswerBox(QMessageBox::StandardButton(answer), &question);
            // This first save after the window opens is the one that raises the question.
            QVERIFY(sites.SaveSites());
            // The captured box text must contain the keyring question. On failure QVERIFY2 prints
            // the whole text.
            QVERIFY2(question.contains(QStringLiteral("将密码移到系统密钥环?")), qPrintable(question));
            // The second save must also succeed. The question must not come back.
            QVERIFY(sites.SaveSites());  // asked once
            QVERIFY(!window.MessageLog()->toPlainText().contains(QStringLiteral("没有系统密钥环")));
        }
        QVERIFY(sites.SaveSites());  // the program's last save, after the window: no question
        const QByteArray bytes = ReadFile(fileName);
        // EncryptPassword gives the form the file stores. After Yes that form must be gone from
        // the file; after No it must still be there.
        QCOMPARE(bytes.contains(EncryptPassword(password)), !yes);
        // Search filters the service's items by the profile and field attributes. The row's secret
        // may appear there only when the answer was Yes.
        const QByteArray items = m_service->Search(
            {QStringLiteral("profile"), ProgramFolders().ProfileFolder, QStringLiteral("field"), QStringLiteral("password")});
        QCOMPARE(items.contains("secret = " + password + "\n"), yes);
    }

    // A password typed at the log-in prompt with "保存密码" ticked is kept once the server took
    // it: in the keyring, not in the file.
    void promptedPasswordKept()
    {
        // A live FTP server supplies the user and password that the prompt has to send.
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        TKeyring keyring(ProgramFolders().ProfileFolder);
        TSiteManager sites;
        sites.SetKeyring(&keyring);
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("asks");
        site->Tag.SiteId = sites.NewSiteId();
        site->Detail.Host = QStringLiteral("127.0.0.1");
        site->Detail.Port = srv.Port();
        site->Detail.UserName = QString::fromUtf8(TPyFtpdServer::User());
        // The site has no stored password and has AskPassword set. Together these force the log-in
        // prompt.
        site->Detail.Password.clear();
        site->Detail.Anonymous = false;
        site->Detail.AskPassword = true;
        // The tag is copied before the site is moved into the manager, because site is empty after
        // the move.
        const TSiteTag tag = site->Tag;
        sites.AddSite(std::move(site));
        TRecordingSoundPlayer sounds;
        TTestWindow window(sites, sounds);
        // WhenModal handles the next modal dialog. It must be an input dialog with a
        // "ckSavePassword" box: the test ticks the box, types the server's password and accepts.
        WhenModal([](QWidget *m) {
            auto *input = qobject_cast<QInputDialog *>(m);
            QVERIFY(input);
            auto *keep = Find<QCheckBox>(m, "ckSavePassword");
            QVERIFY(keep);
            keep->setChecked(true);
            input->setTextValue(QString::fromUtf8(TPyFtpdServer::Password()));
            input->accept();
        });
        TSessionSettings connection;
        connection.Host = QStringLiteral("127.0.0.1");
        connection.Port = srv.PortText();
        connection.UserName = QString::fromUtf8(TPyFtpdServer::User());
        connection.Password.clear();
        // The connection itself carries no password, so the prompt is the only place a password
        // can come from.
        window.PostConnect(connection, tag, false);
        // The test waits up to ten seconds for the log-in. The site record may change later than
        // that, so QTRY_COMPARE keeps processing events until the password arrives.
        QTRY_VERIFY_WITH_TIMEOUT(window.Session()->LoggedIn(), 10000);
        QTRY_COMPARE(sites.FindById(tag.SiteId)->Detail.Password, QString::fromUtf8(TPyFtpdServer::Password()));
        QVERIFY(!sites.FindById(tag.SiteId)->Detail.AskPassword);
        // The accepted password must go to the keyring and never reach the site file.
        QVERIFY(!ReadFile(TSiteManager::DefaultFileName()).contains(EncryptPassword(TPyFtpdServer::Password())));
        const QByteArray items = m_service->Search(
            {QStringLiteral("profile"), ProgramFolders().ProfileFolder, QStringLiteral("field"), QStringLiteral("password")});
        // The item's label holds the site name, the user and the host.
        QVERIFY2(items.contains("label = Tarnel: asks (tester@127.0.0.1) 密码\n"), items.constData());
        QVERIFY(items.contains("secret = " + TPyFtpdServer::Password() + "\n"));
    }
};

QTEST_MAIN(TstKeyringWindow)
#include "tst_keyringwindow.moc"
