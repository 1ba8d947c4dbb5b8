// The folder chooser and the bookmark windows on their own, and Qt's own texts in Chinese.
#include "bookmarkfile.h"
#include "tfrmbookmark.h"
#include "tfrmcertificate.h"
#include "tfrmselectfolder.h"
#include "ttempprofile.h"
#include "uistyle.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

// Qt Test runs each private slot as a separate test. A slot ending in _data supplies rows to the
// slot of the same name, which then runs once per row.
class TstDialogs : public QObject {
    Q_OBJECT

    static QStandardItemModel *Model(TfrmSelectFolder *d)
    {
        // Renames below go through this model directly, so the cast depends on the folder tree
        // being backed by a QStandardItemModel. The result is used without a null check.
        return qobject_cast<QStandardItemModel *>(Find<QTreeView>(d, "tvFolders")->model());
    }

private slots:
    // Standard buttons and the edit menus of text fields speak the window's language.
    void qtTextsAreChinese()
    {
        // The box and the menu below fetch their texts when they are created, so the translations
        // have to be installed before either one exists.
        QVERIFY(InstallQtTranslations());
        // Only Cancel and Ok are compared below; Yes and No are created but left unchecked.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QLineEdit edit(QStringLiteral("text"));
        // createStandardContextMenu gives the menu to the caller, so the unique_ptr deletes it
        // when the test ends.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        // Separators carry no text and are skipped, so they cannot affect the letter check.
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                items << a->text().section(u'\t', 0, 0);  // without the shortcut
        // Any run of three ASCII letters counts as untranslated, so "Undo" fails while "撤销"
        // passes. The failure message lists every item joined by "|".
        QVERIFY2(!items.join(u' ').contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))), qPrintable(items.join(u'|')));
    }

    void chooserOpensAtTheGivenFolder_data()
    {
        QTest::addColumn<QString>("given");  // below the temporary folder; "-" for none
        QTest::addColumn<bool>("found");
        QTest::newRow("existing") << QStringLiteral("a/b") << true;
        QTest::newRow("missing") << QStringLiteral("a/none") << false;
        // The empty row passes a null folder, which the chooser handles like a missing one by
        // falling back to the home folder.
        QTest::newRow("empty") << QStringLiteral("-") << false;
    }

    void chooserOpensAtTheGivenFolder()
    {
        QFETCH(QString, given);
        QFETCH(bool, found);
        // Each row gets a fresh temporary folder that holds only a/b, so "a/none" never exists.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
        // For "existing", folder becomes "<tmp>/a/b". For "-", it stays a null QString.
        const QString folder = given == QStringLiteral("-") ? QString() : dir.path() + u'/' + given;
        TfrmSelectFolder d;
        d.SetFolder(folder);
        // The selection always ends in a slash, so "<tmp>/a/b" is reported as "<tmp>/a/b/". A
        // missing or empty folder yields the home folder, also with a slash.
        QCOMPARE(d.SelectedFolder(), found ? folder + u'/' : QDir::homePath() + u'/');

        // Through SelectFolder: the result ends in "/", cancel leaves the text alone.
        QString chosen = folder;
        // The handler is registered before SelectFolder is called, because SelectFolder blocks in
        // the dialog's own loop until the dialog closes.
        WhenModal([](QWidget *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("浏览文件夹"));
            QCOMPARE(Find<QLabel>(m, "lPrompt")->text(), QStringLiteral("选择文件夹:"));
            Click(m, "bOk");
        });
        // chosen starts as the row's folder, so pressing OK gives back the same selection that d
        // reported above.
        QVERIFY(SelectFolder(nullptr, QStringLiteral("选择文件夹:"), chosen));
        QCOMPARE(chosen, d.SelectedFolder());
        WhenModal([](QWidget *m) { Click(m, "bCancel"); });
        // The string "x" names no folder, which makes any change by the cancelled dialog visible.
        QString unchanged = QStringLiteral("x");
        QVERIFY(!SelectFolder(nullptr, QStringLiteral("选择文件夹"), unchanged));
        QCOMPARE(unchanged, QStringLiteral("x"));
    }

    void chooserMakesAndRenamesFolders()
    {
        QTemporaryDir dir;
        TfrmSelectFolder d;
        // The window is shown so that the new folder's name editor, which is closed further down,
        // can open in the view.
        d.show();
        d.SetFolder(dir.path());
        d.NewFolderClick();
        // The new folder gets the fixed name 新建文件夹 inside the current folder and becomes the
        // selection.
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/新建文件夹")).isDir());
        QCOMPARE(d.SelectedFolder(), dir.path() + QStringLiteral("/新建文件夹/"));
        QVERIFY(!Find<QPushButton>(&d, "bOk")->isDefault());  // Enter ends the name edit

        // Renamed in place: the folder on disk follows; a bad name is refused.
        auto *view = Find<QTreeView>(&d, "tvFolders");
        // NewFolderClick made the new folder's node current.
        const QModelIndex node = view->currentIndex();
        // The editor is closed so that setData on the model, not typing, drives the renames that
        // follow.
        view->closePersistentEditor(node);
        QString refusal;
        // The next message box is answered with Ok, and its text goes into refusal, which is then
        // checked for the refused name.
        AnswerBox(QMessageBox::Ok, &refusal);
        // A name containing a slash is refused with a message that quotes it, and the node keeps
        // 新建文件夹.
        Model(&d)->setData(node, QStringLiteral("a/b"));
        QTRY_VERIFY(refusal.contains(QStringLiteral("a/b")));
        QCOMPARE(node.data().toString(), QStringLiteral("新建文件夹"));
        // A valid name renames the folder on disk, and the selection follows it.
        Model(&d)->setData(node, QStringLiteral("data"));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/data")).isDir());
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/新建文件夹")));
        QCOMPARE(d.SelectedFolder(), dir.path() + QStringLiteral("/data/"));

        // With 新建文件夹 taken again, the next new folder receives the suffix " (2)".
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("新建文件夹")));
        d.SetFolder(dir.path());
        d.NewFolderClick();
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/新建文件夹 (2)")).isDir());
    }

    void chooserWithoutSelectionOffersNothing()
    {
        TfrmSelectFolder d;
        // An empty index clears the selection, which leaves nothing for OK or New Folder to act
        // on.
        Find<QTreeView>(&d, "tvFolders")->setCurrentIndex({});
        QVERIFY(!Find<QPushButton>(&d, "bOk")->isEnabled());
        QVERIFY(!Find<QPushButton>(&d, "bNewFolder")->isEnabled());
    }

    void bookmarkWindowOffersWhatThereIs()
    {
        TfrmBookmark d;
        QCOMPARE(d.windowTitle(), QStringLiteral("给目录打上书签"));
        // With only local text set, the kind stays local and the remote choice remains disabled.
        d.SetLocalText(QStringLiteral("本地 - /home/"));
        QCOMPARE(d.Kind(), TfrmBookmark::bkLocal);
        QVERIFY(!Find<QRadioButton>(&d, "rbRemote")->isEnabled());
        // Remote text enables the remote choice, so SetKind can then switch to it.
        d.SetRemoteText(QStringLiteral("srv - /pub/"));
        d.SetKind(TfrmBookmark::bkRemote);
        QCOMPARE(d.Kind(), TfrmBookmark::bkRemote);
        // Clearing the local text disables its field while the remote kind stays chosen.
        d.SetLocalText(QString());
        QVERIFY(!Find<QLineEdit>(&d, "eLocal")->isEnabled());
        d.SetRemoteText(QString());
        // With both texts empty, the kind falls back to bkLocal.
        QCOMPARE(d.Kind(), TfrmBookmark::bkLocal);
    }

    void managerRenamesDeletesAndReorders()
    {
        TBookmarkList list;
        for (const char *name : {"one", "two", "three"}) {
            auto b = std::make_unique<TFtpBookmarkItem>();
            b->Name = QString::fromLatin1(name);
            // NewBookmarkId is called before the push, so each id is computed against the items
            // already in list.
            b->Id = NewBookmarkId(list);
            b->Host = QStringLiteral("h.example");
            b->Path = QStringLiteral("/p");
            list.push_back(std::move(b));
        }
        // The raw pointer follows the second item through the edit and the move, since its
        // position in list changes.
        TFtpBookmarkItem *two = list[1].get();
        // The manager edits list in place, so every change shows both in list and in the widget
        // rows.
        TfrmManageBookmarks d(list);
        auto *lines = Find<QListWidget>(&d, "lbBookmarks");
        lines->setCurrentRow(1);
        WhenModal([](QWidget *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("编辑书签"));
            QCOMPARE(Find<QLabel>(m, "lSite")->text(), QStringLiteral("h.example"));
            QCOMPARE(Find<QLabel>(m, "lDir")->text(), QStringLiteral("/p"));
            QCOMPARE(Find<QLineEdit>(m, "eName")->accessibleName(), QStringLiteral("书签名称:"));
            Find<QLineEdit>(m, "eName")->setText(QStringLiteral("zwei"));
            Click(m, "bOk");
        });
        Click(&d, "bEdit");
        QCOMPARE(two->Name, QStringLiteral("zwei"));
        QCOMPARE(lines->item(1)->text(), QStringLiteral("zwei"));
        // bUp swaps rows 1 and 0 in both list and widget, which gives the order zwei, one, three.
        Click(&d, "bUp");
        QCOMPARE(list[0].get(), two);
        QCOMPARE(lines->item(0)->text(), QStringLiteral("zwei"));
        // Row 2 is "three", so after the delete the order is zwei, one.
        lines->setCurrentRow(2);
        Click(&d, "bDelete");
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(lines->count(), 2);
        QCOMPARE(list[1]->Name, QStringLiteral("one"));
        Click(&d, "bDown");  // row 1 is the last: nothing moves
        QCOMPARE(list[1]->Name, QStringLiteral("one"));
    }

    // The certificate window shows what the user must check, names its fields for screen
    // readers, warns loudly about a changed certificate, and refuses unless told otherwise.
    void certificateWindow_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unknown") << false;
        QTest::newRow("changed") << true;
    }
    void certificateWindow()
    {
        QFETCH(bool, changed);
        TCertificateQuestion q;
        q.Server = QStringLiteral("ftp.example.org:21");
        // The fingerprint has 32 colon-separated pairs: AB, CD, 29 copies of 00, then EF.
        q.Fingerprint = QStringLiteral("AB:CD:") + QStringLiteral("00:").repeated(29) + QStringLiteral("EF");
        q.Subject = QStringLiteral("ftp.example.org");
        q.Issuer = QStringLiteral("Example CA");
        q.ValidFrom = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        q.ValidTo = q.ValidFrom.addYears(1);
        q.Errors = {QStringLiteral("The certificate is self-signed, and untrusted")};
        q.Changed = changed;
        TfrmCertificate window(q);
        QCOMPARE(window.windowTitle(), QStringLiteral("证书"));
        auto *fingerprint = window.findChild<QLineEdit *>(QStringLiteral("eFingerprint"));
        QVERIFY(fingerprint);
        QCOMPARE(fingerprint->text(), q.Fingerprint);
        QVERIFY(fingerprint->isReadOnly());
        QVERIFY(!fingerprint->accessibleName().isEmpty());
        // Validity is shown zero-padded as year-month-day with 24-hour time including seconds.
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("eValidFrom"))->text(), QStringLiteral("2026-01-02 03:04:05"));
        QVERIFY(window.findChild<QPlainTextEdit *>(QStringLiteral("mErrors"))->toPlainText().contains(q.Errors.first()));
        // The warning mentions 不同 exactly when Changed is set.
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lbWarning"))->text().contains(QStringLiteral("不同")), changed);
        auto *reject = window.findChild<QPushButton *>(QStringLiteral("bReject"));
        // Reject is the default button, so Return refuses the certificate.
        QVERIFY(reject->isDefault());
        window.show();
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        // The dialog is shown again because the previous answer closed it.
        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("bTrust")), Qt::LeftButton);
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
};

// QTEST_MAIN supplies main with an application object and runs every slot of TstDialogs.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
