// The text editor window on its own: what counts as a change, saving once per change and
// never over a failure, the placement it remembers, find, replace and go to line.
#include "settingsio.h"
#include "tfrmeditor.h"
#include "tsettingsstore.h"
#include "ttempprofile.h"
#include "uistyle.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
}  // namespace

class TstEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSettingsStore> m_store;
    QString m_file;

    std::unique_ptr<TfrmEditor> Opened(const QByteArray &content = "alpha beta\r\nAlpha\r\n")
    {
        WriteFile(m_file, content);
        auto editor = std::make_unique<TfrmEditor>(*m_store);
        editor->FileName = m_file;
        editor->OpenFile();
        return editor;
    }

    static QPlainTextEdit *Text(QWidget *w) { return Find<QPlainTextEdit>(w, "reEditor"); }
    static QString Mark(QWidget *w) { return Find<QLabel>(w, "Panel2")->text(); }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        m_store = std::make_unique<TSettingsStore>();
        m_file = m_profile->FilePath(QStringLiteral("a.txt"));
    }

    void cleanup()
    {
        m_store.reset();
        m_profile.reset();
    }

    // Font, its colour and word wrap change no text: no mark, no question at closing. A typed change
    // marks it; Ctrl+S saves once and a second Ctrl+S finds nothing to save.
    void changesAndSaving()
    {
        auto editor = Opened();
        QSignalSpy saved(editor.get(), &TfrmEditor::OnSave);
        QSignalSpy closed(editor.get(), &TfrmEditor::OnEditorClosed);
        WhenModal([](QWidget *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("字体"));
            auto *fonts = Find<QFontDialog>(m, "fdFont");
            QFont font = fonts->currentFont();
            font.setPointSize(font.pointSize() + 5);
            fonts->setCurrentFont(font);
            auto *colours = Find<QComboBox>(m, "cbFontColor");
            colours->setCurrentIndex(colours->findText(QStringLiteral("红色")));
            Click(m, "bOk");
        });
        Find<QAction>(editor.get(), "mFont")->trigger();
        const int size = Text(editor.get())->font().pointSize();
        QVERIFY(size > TEditorSettings().EFontSize);
        QCOMPARE(Text(editor.get())->palette().color(QPalette::Text), QColor(Qt::red));
        Find<QAction>(editor.get(), "mWordWrap")->trigger();
        QCOMPARE(Mark(editor.get()), QString());

        Text(editor.get())->moveCursor(QTextCursor::End);
        QTest::keyClicks(Text(editor.get()), QStringLiteral("gamma"));
        QCOMPARE(Mark(editor.get()), QStringLiteral("*"));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QTest::keyClick(Text(editor.get()), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(Text(editor.get()), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(ReadFile(m_file), QByteArray("alpha beta\r\nAlpha\r\ngamma"));
        QCOMPARE(Mark(editor.get()), QString());
        QVERIFY(editor->SavedSinceUpload());
        QCOMPARE(Find<QLabel>(editor.get(), "Panel1")->text(), QStringLiteral("行:    3  列:   6"));

        editor->close();  // no question: nothing changed since the save
        QCOMPARE(closed.count(), 1);
        TEditorSettings stored;
        LoadEditorSettings(*m_store, stored);
        QCOMPARE(stored.EFontSize, size);
        QCOMPARE(StoredColor(stored.EFontColor, QPalette()), QColor(Qt::red));
        QCOMPARE(stored.EWordWrap, !TEditorSettings().EWordWrap);
    }

    // A save the disk refuses leaves the text, the mark and the flags as they were.
    void failedSave()
    {
        auto editor = Opened();
        QSignalSpy saved(editor.get(), &TfrmEditor::OnSave);
        Text(editor.get())->insertPlainText(QStringLiteral("x"));
        // A folder where the file was: no file can be put there, whatever the user's rights.
        QVERIFY(QFile::remove(m_file));
        QVERIFY(QDir().mkdir(m_file));
        QString message;
        AnswerBox(QMessageBox::Ok, &message);
        Find<QAction>(editor.get(), "mSave")->trigger();
        QVERIFY2(message.startsWith(QStringLiteral("无法保存文件")), qPrintable(message));
        QCOMPARE(saved.count(), 0);
        QVERIFY(!editor->SavedSinceUpload());
        QCOMPARE(Mark(editor.get()), QStringLiteral("*"));
        QVERIFY(QFileInfo(m_file).isDir());
        QCOMPARE(Text(editor.get())->toPlainText(), QStringLiteral("xalpha beta\nAlpha\n"));

        // Closing asks; Cancel keeps the window, No closes without saving.
        editor->setAttribute(Qt::WA_DontShowOnScreen);
        AnswerBox(QMessageBox::Cancel);
        editor->RequestClose();
        QVERIFY(editor->isVisible());
        AnswerBox(QMessageBox::No);
        editor->RequestClose();
        QVERIFY(!editor->isVisible());
    }

    // A file larger than one slice of loading comes in whole, with a character that straddles
    // the slices' border; it is read-only until then and unmodified after.
    void largeFileLoadsInSlices()
    {
        const QString line = QString(63, u'a') + u'\n';
        const QString text = line.repeated(8191) + QString(63, u'a') + QStringLiteral("\U0001F600 尾\n") + line.repeated(4000);
        QVERIFY(text.at(512 * 1024 - 1).isHighSurrogate());
        auto editor = Opened(text.toUtf8());
        QVERIFY(editor->Loading());
        QVERIFY(Text(editor.get())->isReadOnly());
        QTRY_VERIFY(!editor->Loading());
        QCOMPARE(Text(editor.get())->toPlainText(), text);
        QVERIFY(!Text(editor.get())->isReadOnly());
        QCOMPARE(Mark(editor.get()), QString());
        QCOMPARE(editor->Format().Encoding, QByteArray("UTF-8"));
    }

    // Stored as maximised (negative extents), the window opens maximised and keeps its bounds.
    void placement()
    {
        TEditorSettings s;
        s.EX = -20;
        s.EY = -30;
        s.ECX = -640;
        s.ECY = -480;
        SaveEditorSettings(*m_store, s);
        auto editor = Opened();
        QVERIFY(editor->windowState() & Qt::WindowMaximized);
        editor->close();
        TEditorSettings stored;
        LoadEditorSettings(*m_store, stored);
        QCOMPARE(QList<int>({stored.EX, stored.EY, stored.ECX, stored.ECY}), QList<int>({-20, -30, -640, -480}));
    }

    // Whole words and case as chosen, going round to the start; replace all in one undo step;
    // go to line moves the caret. The boxes are named by their labels.
    void findReplaceGoTo()
    {
        auto editor = Opened();
        Find<QAction>(editor.get(), "mReplace")->trigger();
        auto *dialog = Find<QDialog>(editor.get(), "TFindDialog");
        QCOMPARE(dialog->windowTitle(), QStringLiteral("替换"));
        auto *find = Find<QLineEdit>(dialog, "eFind");
        QCOMPARE(find->accessibleName(), QStringLiteral("查找内容:"));
        QCOMPARE(Find<QLineEdit>(dialog, "eReplace")->accessibleName(), QStringLiteral("替换为:"));
        find->setText(QStringLiteral("alpha"));
        Find<QCheckBox>(dialog, "ckMatchCase")->setChecked(true);
        Find<QLineEdit>(dialog, "eReplace")->setText(QStringLiteral("omega"));
        Click(dialog, "bReplaceAll");
        QCOMPARE(Text(editor.get())->toPlainText(), QStringLiteral("omega beta\nAlpha\n"));
        Text(editor.get())->undo();
        QCOMPARE(Text(editor.get())->toPlainText(), QStringLiteral("alpha beta\nAlpha\n"));

        Find<QCheckBox>(dialog, "ckMatchCase")->setChecked(false);
        Text(editor.get())->moveCursor(QTextCursor::End);
        Find<QAction>(editor.get(), "mFindNext")->trigger();  // round to the start
        QCOMPARE(Text(editor.get())->textCursor().selectionStart(), 0);
        Find<QAction>(editor.get(), "mFindNext")->trigger();
        QCOMPARE(Text(editor.get())->textCursor().selectedText(), QStringLiteral("Alpha"));
        Find<QLineEdit>(dialog, "eReplace")->setText(QStringLiteral("Z"));
        Click(dialog, "bReplace");
        QCOMPARE(Text(editor.get())->toPlainText(), QStringLiteral("alpha beta\nZ\n"));
        Find<QCheckBox>(dialog, "ckWholeWord")->setChecked(true);
        find->setText(QStringLiteral("alph"));
        QString message;
        AnswerBox(QMessageBox::Ok, &message);
        Click(dialog, "bFindNext");
        QCOMPARE(message, QStringLiteral("找不到“alph”"));

        WhenModal([](QWidget *m) {
            auto *box = qobject_cast<QInputDialog *>(m);
            QVERIFY(box);
            QCOMPARE(box->labelText(), QStringLiteral("行号:"));
            box->setIntValue(2);
            box->accept();
        });
        Find<QAction>(editor.get(), "mGoToLine")->trigger();
        QCOMPARE(Text(editor.get())->textCursor().blockNumber(), 1);
    }
};

QTEST_MAIN(TstEditor)
#include "tst_editor.moc"
