// Viewing and editing through the main window against a real server: the internal editor's
// save reaches the server byte for byte, an external program's change is uploaded once, a
// failed upload keeps the working copy and says where, and the window waits for the editor
// when it closes.
#include "ftpurl.h"
#include "panetest.h"
#include "programfolders.h"
#include "tfilelistview.h"
#include "tfrmeditor.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "trealserver.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <memory>

namespace {
// Looks up a named action anywhere below the given widget; a missing action makes Find fail rather
// than return a usable pointer only if Find does so, so callers use the result directly.
QAction *Act(QWidget *w, const char *name) { return Find<QAction>(w, name); }

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as the text "<missing>", so a comparison against expected
// content fails visibly instead of matching an empty file.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The editor is a top-level window of its own, so it is found by type among all top-level widgets;
// the first match is returned.
TfrmEditor *Editor()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<TfrmEditor *>(w))
            return editor;
    return nullptr;
}

// A hidden editor left over from an earlier step does not count as shown.
bool EditorShown()
{
    return Editor() && Editor()->isVisible();
}

// "第一行", CR LF, "第二行" in GB18030.
const QByteArray kGbText("\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0");
// The bytes the server's copy is expected to gain when the test appends "\n第三行": a CR LF line end
// followed by that line in the file's own encoding.
const QByteArray kGbThirdLine("\r\n\xB5\xDA\xC8\xFD\xD0\xD0");
}  // namespace

// Each test gets a fresh temporary profile, a fresh site manager and one sound recorder that is
// shared with every window it builds.
class TstEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    TRecordingSoundPlayer m_sounds;

    // Writes the editor setting into the temporary profile's ini file; sync makes it reach the
    // disk before a window is made and reads it.
    void SetDefaultEditor(const QString &program)
    {
        QSettings ini(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Options/DefaultEditor"), program);
        ini.sync();
    }

    // A window logged in to the server's home (as `user`, else the server's own user), in
    // passive or active mode, "notes.txt" selected.
    std::unique_ptr<TfrmMain> EditingNotes(const TRealServer &srv, bool passive = true, const QString &user = QString())
    {
        // The window is built as TTestWindow and returned as TfrmMain, so each test drives it only
        // through the main window's actions and widgets.
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        TSessionSettings c;
        // The URL carries the user information, the server's port and its path for the home
        // folder; the parsed settings then get the requested transfer mode.
        ParseFtpUrl(QStringLiteral("ftp://%1@127.0.0.1:%2%3")
                        .arg(user.isEmpty() ? srv.UserInfo() : user)
                        .arg(srv.Port())
                        .arg(srv.UrlPath(QStringLiteral("/"))),
                    QString(), c);
        c.Passive = passive;
        w->PostConnect(c);
        auto *remote = Find<TVirtualFileListView>(w.get(), "lvRemote");
        // If "notes.txt" is not listed within ten seconds, the window comes back with nothing
        // selected and the caller's own checks report the failure.
        if (!QTest::qWaitFor([remote] { return RowNamed(remote, QStringLiteral("notes.txt")) >= 0; }, 10000))
            return w;
        SelectNamed(remote, {QStringLiteral("notes.txt")});
        return w;
    }

    // The message log's plain text is what the tests search for STOR commands and for messages
    // about kept copies.
    static QString Log(TfrmMain *w) { return w->MessageLog()->toPlainText(); }

private slots:
    // The profile is made before the program folders start and before the site manager exists;
    // cleanup drops them in the reverse order.
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }

    void cleanup()
    {
        // Hiding a leftover editor keeps EditorShown from seeing the previous test's window as
        // visible.
        if (TfrmEditor *editor = Editor())
            editor->hide();
        m_sites.reset();
        m_profile.reset();
    }

    // The copy opens as GB18030 with CR LF, a line is added and saved: the server holds the
    // file in its own encoding and line ends; the edit commands wait for the session.
    void internalEditorUploadsTheSavedBytes_data() { ServerModeRows(); }
    // The data rows give each server kind with passive and active mode.
    void internalEditorUploadsTheSavedBytes()
    {
        QFETCH(int, server);
        QFETCH(bool, passive);
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        WriteFile(srv.Home() + QStringLiteral("/notes.txt"), kGbText);
        // With "*" as the default editor, the test expects the internal editor to open.
        SetDefaultEditor(QStringLiteral("*"));
        auto w = EditingNotes(srv, passive);
        QAction *edit = Act(w.get(), "acRemoteEdit");
        QTRY_VERIFY(edit->isEnabled());
        edit->trigger();
        // The command is disabled at once and stays so while the session lasts.
        QVERIFY(!edit->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(EditorShown(), 10000);
        TfrmEditor *editor = Editor();
        QCOMPARE(editor->windowTitle(), QStringLiteral("notes.txt - Tarnel 文本编辑器"));
        QCOMPARE(Find<QLabel>(editor, "pEncoding")->text(), QStringLiteral("GB18030  CRLF"));
        QCOMPARE(Act(editor, "mSave")->text(), QStringLiteral("上传(&S)"));
        const QString copy = editor->FileName;
        // The working copy lives outside the server's home, so the check on the server's file is
        // not reading the copy itself.
        QVERIFY(!copy.startsWith(srv.Home()));

        auto *text = Find<QPlainTextEdit>(editor, "reEditor");
        QCOMPARE(text->toPlainText(), QStringLiteral("第一行\n第二行"));
        text->moveCursor(QTextCursor::End);
        text->insertPlainText(QStringLiteral("\n第三行"));
        Act(editor, "mSave")->trigger();
        // Expected server bytes are the original GB18030 text with CR LF plus the appended line,
        // in the same encoding and line end.
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(srv.Home() + QStringLiteral("/notes.txt")), kGbText + kGbThirdLine, 10000);
        // While a remote edit session is open, local editing is unavailable as well.
        QVERIFY(!Act(w.get(), "acLocalEdit")->isEnabled());

        editor->close();  // nothing changed since: no question, no second upload
        QTRY_VERIFY(edit->isEnabled());
        // Counting STOR lines for the file's remote path shows the save uploaded once and the
        // close did not upload again.
        QCOMPARE(Log(w.get()).count(QStringLiteral("STOR %1").arg(srv.Remote(QStringLiteral("/notes.txt")))), 1);
        QVERIFY(!QFileInfo::exists(copy));
    }

    // Two rows per server kind, four in all: a script that appends a line (one upload) and one
    // that only reads the file (none).
    void externalProgram_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("uploads");
        for (const TServerKind kind : {TServerKind::PyFtpd, TServerKind::Vsftpd}) {
            const char *name = kind == TServerKind::PyFtpd ? "pyftpdlib" : "vsftpd";
            QTest::addRow("%s: appends a line", name) << int(kind) << QByteArray("printf 'added\\n' >> \"$1\"\n") << 1;
            QTest::addRow("%s: changes nothing", name) << int(kind) << QByteArray("cat \"$1\" > /dev/null\n") << 0;
        }
    }

    // A program given the copy as its argument: a change is asked about and uploaded once,
    // no change asks nothing and uploads nothing.
    void externalProgram()
    {
        QFETCH(int, server);
        QFETCH(QByteArray, script);
        QFETCH(int, uploads);
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        WriteFile(srv.Home() + QStringLiteral("/notes.txt"), "line\n");
        const QString program = m_profile->FilePath(QStringLiteral("my editor"));
        // The program's path contains a space, and the script receives the working copy as "$1".
        WriteFile(program, "#!/bin/sh\n" + script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetDefaultEditor(program);
        auto w = EditingNotes(srv);
        QAction *edit = Act(w.get(), "acRemoteEdit");
        QTRY_VERIFY(edit->isEnabled());
        QString question;
        // A Yes answer is set up only when a question is expected; in the no-change row the
        // captured question must stay empty.
        if (uploads)
            AnswerBox(QMessageBox::Yes, &question);
        edit->trigger();
        // The command becomes enabled again once the external program has finished and the session
        // is over.
        QTRY_VERIFY_WITH_TIMEOUT(edit->isEnabled(), 10000);
        QTest::qWait(200);
        QCOMPARE(ReadFile(srv.Home() + QStringLiteral("/notes.txt")), uploads ? QByteArray("line\nadded\n") : QByteArray("line\n"));
        QCOMPARE(question, uploads ? QStringLiteral("您已更改了文件的内容!\n\n是否上传?") : QString());
        QCOMPARE(Log(w.get()).count(QStringLiteral("STOR %1").arg(srv.Remote(QStringLiteral("/notes.txt")))), uploads);
    }

    // A refused upload: the log names the kept copy, which holds the edit after the session.
    void failedUploadKeepsTheCopy()
    {
        TRealServer srv(TServerKind::PyFtpd);
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        WriteFile(srv.Home() + QStringLiteral("/notes.txt"), "server\n");
        SetDefaultEditor(QStringLiteral("*"));
        // The anonymous login may read but not write, so the upload is refused by the server.
        auto w = EditingNotes(srv, true, QStringLiteral("anonymous:guest"));  // may read, not write
        QAction *edit = Act(w.get(), "acRemoteEdit");
        QTRY_VERIFY(edit->isEnabled());
        edit->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(EditorShown(), 10000);
        auto *text = Find<QPlainTextEdit>(Editor(), "reEditor");
        text->moveCursor(QTextCursor::End);
        text->insertPlainText(QStringLiteral("mine\n"));
        const QString copy = Editor()->FileName;
        Act(Editor(), "mSave")->trigger();
        // The log must name the exact path of the kept working copy.
        const QString said = QStringLiteral("修改后的文件保留在 %1").arg(copy);
        QTRY_VERIFY_WITH_TIMEOUT(Log(w.get()).contains(said), 10000);
        Editor()->close();
        QTRY_VERIFY(edit->isEnabled());
        QCOMPARE(ReadFile(copy), QByteArray("server\nmine\n"));
        QCOMPARE(ReadFile(srv.Home() + QStringLiteral("/notes.txt")), QByteArray("server\n"));
        // The kept copy is removed here, since after a refused upload it is not discarded.
        QVERIFY(QFile::remove(copy));
    }

    void closeWaitsForTheEditor_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        // Yes saves the text and lets the window close; Cancel leaves both the window and the
        // editor open.
        QTest::newRow("save") << int(QMessageBox::Yes) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }

    // Closing the window with unsaved changes of a local file lets the editor ask first.
    void closeWaitsForTheEditor()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        const QString folder = m_profile->FilePath(QStringLiteral("local"));
        QVERIFY(QDir().mkpath(folder));
        WriteFile(folder + QStringLiteral("/a.txt"), "one\r\n");
        SetDefaultEditor(QStringLiteral("*"));
        // The temporary QSettings writes the value when it is destroyed at the end of the
        // statement, before the window starts in that folder.
        QSettings(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Options/DefaultFolder"), folder);
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        auto *local = Find<TFileListView>(w.get(), "lvLocal");
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(local, QStringLiteral("a.txt")) >= 0, 10000);
        SelectNamed(local, {QStringLiteral("a.txt")});
        QAction *edit = Act(w.get(), "acLocalEdit");
        QTRY_VERIFY(edit->isEnabled());
        edit->trigger();
        QTRY_VERIFY(EditorShown());
        // For a local file the save action saves rather than uploads.
        QCOMPARE(Act(Editor(), "mSave")->text(), QStringLiteral("保存(&S)"));
        auto *text = Find<QPlainTextEdit>(Editor(), "reEditor");
        text->moveCursor(QTextCursor::End);
        text->insertPlainText(QStringLiteral("two"));

        QString question;
        // The answer is set up before close because the editor's question is modal while the
        // window is closing.
        AnswerBox(QMessageBox::StandardButton(answer), &question);
        w->close();
        QCOMPARE(question, QStringLiteral("您已对文本作了更改，但未保存。是否保存文件?"));
        QTRY_COMPARE(w->isVisible(), !closes);
        QCOMPARE(EditorShown(), !closes);
        // "two" follows the file's final CR LF; after Cancel the file is untouched.
        QCOMPARE(ReadFile(folder + QStringLiteral("/a.txt")), closes ? QByteArray("one\r\ntwo") : QByteArray("one\r\n"));
        // With the editor still open, local editing stays disabled.
        if (!closes)
            QVERIFY(!edit->isEnabled());
    }
};

QTEST_MAIN(TstEditing)
#include "tst_editing.moc"
