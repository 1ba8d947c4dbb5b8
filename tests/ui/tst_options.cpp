// The options window on its own (enabling, conversions, associations, sounds, the display
// page) and through the main window: "确定" reaching the running window and the settings file,
// "取消" changing nothing.
#include "dialogutil.h"
#include "remotebrowser.h"
#include "settingsio.h"
#include "tfrminputext.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tfrmoptions.h"
#include "tfrmsound.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tqueuegaugedelegate.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "tthreadmanager.h"
#include "ttempprofile.h"
#include "uistyle.h"
#include "uitest.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

#include <memory>

namespace {
// Gives a control a value the way a user would leave it: a text typed, a box ticked or not,
// a radio button chosen, a list entry picked by its text.
void SetControl(QWidget *window, const char *name, const QVariant &value)
{
    // Finds the control by object name. QVERIFY2 and QFAIL here return only from this helper, so
    // the failure is recorded while the calling test carries on.
    QWidget *w = Find<QWidget>(window, name);
    QVERIFY2(w, name);
    // Combo entries are picked by their shown text, not their data, so the value must match a
    // visible entry.
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const int index = combo->findText(value.toString());
        QVERIFY2(index >= 0, name);
        combo->setCurrentIndex(index);
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        // Clicks rather than calling setChecked, so the button's exclusive group and click
        // handlers react as for a user; the value itself is ignored.
        radio->click();
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->setChecked(value.toBool());
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // Cleared and then typed key by key, so validators and edit signals see the text as typed
        // input.
        edit->clear();
        QTest::keyClicks(edit, value.toString());
    } else {
        QFAIL(name);
    }
}

// Each entry holds a control's name and new value, its key below "Options" in the settings file,
// and the text expected there. A null key means the value is not checked on its own.
struct TEdit {
    const char *control;
    QVariant value;
    const char *key;  // in the settings file, below "Options"
    QVariant stored;
};

// One new value for every control; what each puts into the settings file.
QList<TEdit> EveryEdit(const QString &logDir, const QString &folder)
{
    // Order matters: cbDispLogType chooses which message kind the following display fields edit,
    // so it comes before each pair. Several stored forms differ from the control. The cache tick
    // with 0 h, 2 min and 3 s is stored as one number, 0x01000203. Extension lists are
    // upper-cased, and the log folder gains a trailing slash. A constant upload limit of 33 is
    // stored as 33, and no download limit as -10.
    return {
        {"eTimeout", 45, "ConnTimeout", 45},
        {"eAttempt", 7, "NumRetry", 7},
        {"eDelay", 9, "RetryDelay", 9},
        {"eMaxThread", 6, "MaxThread", 6},
        {"ckReuseConn", false, "ReuseConnections", 0},
        {"ckVerify", false, "VerifyTransfers", 0},
        {"eUserEmail", QStringLiteral("me@example.org"), "UserEmail", QStringLiteral("me@example.org")},
        {"ckKeepAlive", true, "EnableKeepAlive", 1},
        {"eKeep1", 40, "KeepAliveInteval1", 40},
        {"eKeep2", 40, "KeepAliveInteval2", 40},
        {"ckUseNoop", true, "UseNOOPCommand", 1},
        {"ckDirCache", true, "DirectoryCache", 0x01000203},
        {"eDirCacheH", 0, nullptr, {}},
        {"eDirCacheM", 2, nullptr, {}},
        {"eDirCacheS", 3, nullptr, {}},
        {"eTransTimeout", 77, "TransTimeout", 77},
        {"eTransRetry", 4, "TransRetry", 4},
        {"eTransDelay", 8, "TransDelay", 8},
        {"eExtraListCmd", QStringLiteral("-a"), "ListExtraCmd", QStringLiteral("-a")},
        {"ckPasv", true, "PassiveMode", 1},
        {"rbBinary", true, "TransferType", 2},
        {"eASCIIType", QStringLiteral("txt;md"), "ASCIIType", QStringLiteral("TXT;MD")},
        {"rbSkip", true, "ReplaceMode", 0},
        {"ckFileDate", false, "SetDownloadedDate", 0},
        {"ckLogTime", false, "LogTimeStamp", 0},
        {"ckLogInfo", false, "LogInfo", 0},
        {"ckLogCommand", false, "LogCommand", 0},
        {"ckLogResponse", false, "LogResponse", 0},
        {"ckLogError", false, "LogError", 0},
        {"cbLogType", QStringLiteral("每月"), "LogType", 1},
        {"eLogDir", logDir, "LogFolder", logDir + u'/'},
        {"cbProxyType", QStringLiteral("Transparent"), "FtpProxyType", 4},
        {"eProxyHost", QStringLiteral("proxy.example"), "FtpProxyHost", QStringLiteral("proxy.example")},
        {"eProxyPort", 8021, "FtpProxyPort", 8021},
        {"eProxyUser", QStringLiteral("pu"), "FtpProxyUsername", QStringLiteral("pu")},
        {"eProxyPass", QStringLiteral("secret"), nullptr, {}},
        {"rbEditorExternal", true, nullptr, {}},
        {"eEditorExternal", QStringLiteral("/usr/bin/gedit"), "DefaultEditor", QStringLiteral("/usr/bin/gedit")},
        {"ckSound", true, "UseSound", 1},
        {"ckAntivirus", true, "UseAntiVirus", 1},  // bit 1, only the listed types, is off
        {"eAVScanner", QStringLiteral("/usr/bin/clamscan"), "AVScanner", QStringLiteral("/usr/bin/clamscan")},
        {"eAVParameter", QStringLiteral("--quiet %filename"), "AVCmdLine", QStringLiteral("--quiet %filename")},
        {"eAVType", QStringLiteral("exe"), "AVType", QStringLiteral("EXE")},
        {"ckAVType", false, nullptr, {}},
        {"rbLocalUseFix", true, "RememberLocalListView", 0},
        {"cbLocalStyle", QStringLiteral("列表"), "LocalListViewStyle", 1},
        {"ckLocalDate", true, "LocalVisibleColumn", 7},
        {"rbRemoteUseLast", true, "RememberRemoteListView", 1},
        {"rbULConstant", true, "UploadSpeedLimit", 33},
        {"eULLimit", 33, nullptr, {}},
        {"rbDLNoLimit", true, "DownloadSpeedLimit", -10},
        {"ckMinToTray", true, "MinimizeToTray", 1},
        {"ckRememberWindow", true, "RememberWindow", 1},
        {"rbDefaultFolder", true, nullptr, {}},
        {"eDefaultFolder", folder, "DefaultFolder", folder},
        // The display page: the command prefix and the error colour, grid lines of the uploaded list.
        {"cbDispLogType", QStringLiteral("命令"), nullptr, {}},
        {"eDispLogText", QStringLiteral("=>"), "Display/LogCommandText", QStringLiteral("=>")},
        {"cbDispLogType", QStringLiteral("错误"), nullptr, {}},
        {"cbDispLogColor", QStringLiteral("紫色"), "Display/LogErrorColor", 0x800080},
    };
}
}  // namespace

// Each test gets a fresh temporary profile, site manager and emptied sound record from init, and
// cleanup releases them.
class TstOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    // Collects each played sound in Played; soundFailureIsLoggedOnce sets Failure and expects that
    // text in the log.
    TRecordingSoundPlayer m_sounds;

    QString Ini() const { return m_profile->FilePath(QStringLiteral("Tarnel.ini")); }
    // Every window is a TTestWindow sharing this fixture's site manager and recording sound
    // player.
    std::unique_ptr<TfrmMain> Make() { return std::make_unique<TTestWindow>(*m_sites, m_sounds); }

    // Opens the options window from the main window's command and runs `edit` in it.
    static void Options(TfrmMain *w, std::function<void(QWidget *)> edit)
    {
        // The handler is registered before the command fires, because the options window is modal
        // and trigger() only returns once it is closed. The title check confirms the right window
        // opened.
        WhenModal([edit](QWidget *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("Tarnel 选项"));
            edit(m);
        });
        Find<QAction>(w, "acOption")->trigger();
    }

    static void EditEverything(QWidget *m, const QList<TEdit> &edits)
    {
        for (const TEdit &e : edits)
            SetControl(m, e.control, e.value);
        // The uploaded list without grid lines.
        Find<QTabBar>(m, "tabListLook")->setCurrentIndex(1);
        // ckGridLine applies to whichever list the tab bar shows, so the tab is chosen first; tab
        // 1 is the uploaded list.
        SetControl(m, "ckGridLine", false);
    }

private slots:
    void init()
    {
        // Built in this order before each test; cleanup releases the site manager before the
        // profile, the reverse order.
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
        m_sounds.Played.clear();
        m_sounds.Failure.clear();
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    void okAppliesEverythingAtOnce()
    {
        const QString logDir = m_profile->FilePath(QStringLiteral("newlogs"));
        const QString folder = m_profile->Path();
        const QList<TEdit> edits = EveryEdit(logDir, folder);
        auto w = Make();
        w->show();
        // All edits and the OK click happen in one visit to the window, so every value must arrive
        // together.
        Options(w.get(), [&edits](QWidget *m) {
            EditEverything(m, edits);
            Click(m, "bOk");
        });

        // The settings file holds every new value.
        QSettings ini(Ini(), QSettings::IniFormat);
        // Values are compared as strings because an INI file read back through QSettings gives
        // strings, whatever type was written.
        for (const TEdit &e : edits) {
            if (e.key)
                QVERIFY2(ini.value(QStringLiteral("Options/") + QLatin1String(e.key)).toString() == e.stored.toString(),
                         e.key);
        }
        // The proxy password is not written as typed; only its absence as plain text is checked.
        QVERIFY(ini.value(QStringLiteral("Options/FtpProxyPassword")).toString() != QStringLiteral("secret"));
        QCOMPARE(ini.value(QStringLiteral("Options/Display/LVUploadGridLine")).toInt(), 0);
        // Only the uploaded list lost its grid lines; the queue keeps its own setting of 1.
        QCOMPARE(ini.value(QStringLiteral("Options/Display/LVQueueGridLine")).toInt(), 1);

        // The running window follows.
        const TOptions &o = w->Options();
        // In memory the password stays as typed.
        QCOMPARE(o.FtpProxyPassword, QStringLiteral("secret"));
        const TSessionSettings &s = w->Session()->Settings;
        QCOMPARE(s.NumRetry, 7);
        QCOMPARE(s.RetryDelay, 9);
        QCOMPARE(s.ListExtraCmd, QByteArray("-a"));
        QCOMPARE(s.KeepAliveInterval, 40);
        QVERIFY(s.UseNoop);
        QVERIFY(s.Passive);
        TThreadManager *m = w->Manager();
        QCOMPARE(m->MaxThread, 6);
        QVERIFY(!m->ReuseConnections);
        QCOMPARE(m->TransferType, 2);
        QCOMPARE(m->AsciiExtensions, QStringLiteral("TXT;MD"));
        QCOMPARE(m->DefaultTimeOut, 77);
        QCOMPARE(m->DefaultTries, 4);
        QCOMPARE(m->DefaultDelay, 8);
        // The limit of 33 becomes 33 * 1024 in the manager, and the stored -10 for no limit
        // becomes -1.
        QCOMPARE(m->UploadLimit(), 33 * 1024);
        QCOMPARE(m->DownloadLimit(), -1);
        QVERIFY(w->Browser()->CacheEnabled());
        // Cache lifetime in seconds: 0 h, 2 min and 3 s give 2 * 60 + 3 = 123.
        QCOMPARE(w->Browser()->CacheLifetime(), 2 * 60 + 3);
        QVERIFY(Find<QAction>(w.get(), "mnTransferBinary")->isChecked());
        QVERIFY(Find<QAction>(w.get(), "mnSkip")->isChecked());

        // The log: the new prefix and colour, written to a monthly file in the new folder.
        TMessageLog *log = w->MessageLog();
        // The typed prefix "=>" gains the tab that separates it from the message.
        QCOMPARE(log->Display().LogCommandText, QStringLiteral("=>\t"));
        QCOMPARE(log->Display().LogErrorColor, 0x800080);
        w->Log(TfrmMain::lkCommand, QStringLiteral("NOOP"));
        QVERIFY(log->toPlainText().contains(QStringLiteral("=>\t NOOP")));
        QVERIFY(w->LogFile().FileName().startsWith(logDir + u'/'));
        QVERIFY(QFile::exists(w->LogFile().FileName()));
        // The monthly name is checked against today's date, so it follows the real clock.
        QCOMPARE(QFileInfo(w->LogFile().FileName()).fileName(),
                 QStringLiteral("连接日志 %1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM"))));
        auto *uploaded = Find<QTreeView>(w.get(), "lvUploaded");
        // Each list has its own delegate, so the uploaded list's grid lines turn off while the
        // queue's stay on.
        QVERIFY(!static_cast<TQueueGaugeDelegate *>(uploaded->itemDelegate())->GridLines());
        auto *queue = Find<QTreeView>(w.get(), "lvQueue");
        QVERIFY(static_cast<TQueueGaugeDelegate *>(queue->itemDelegate())->GridLines());
    }

    void cancelChangesNothing()
    {
        auto w = Make();
        w->show();
        // Snapshots of the options, the log look and the raw settings bytes, compared after
        // cancelling.
        const TOptions before = w->Options();
        const TDisplaySettings display = w->MessageLog()->Display();
        QFile file(Ini());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        file.close();
        Options(w.get(), [this](QWidget *m) {
            EditEverything(m, EveryEdit(m_profile->FilePath(QStringLiteral("x")), m_profile->Path()));
            // A sound edited and then cancelled with the window.
            auto *list = Find<QTreeWidget>(m, "lvSound");
            // Deletes the sound of row 2 before cancelling, so the sound list is shown to be left
            // unchanged as well.
            list->setCurrentItem(list->topLevelItem(2));
            Click(m, "bSoundDelete");
            Click(m, "bCancel");
        });
        QVERIFY(w->Options() == before);
        QVERIFY(w->MessageLog()->Display() == display);
        // The edits set 6 threads; the running window still has 4.
        QCOMPARE(w->Manager()->MaxThread, 4);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The settings file is byte for byte the same.
        QCOMPARE(file.readAll(), stored);
    }

    void controlsFollowTheirSwitches_data()
    {
        QTest::addColumn<QString>("on");       // the control that switches the dependent on
        QTest::addColumn<QString>("off");      // the one that switches it off ("" unticks `on`)
        QTest::addColumn<QString>("dependent");
        QTest::newRow("keep-alive") << "ckKeepAlive" << "" << "eKeep2";
        QTest::newRow("cache") << "ckDirCache" << "" << "eDirCacheS";
        QTest::newRow("log file") << "ckLogEnabled" << "" << "cbLogType";
        QTest::newRow("sounds") << "ckSound" << "" << "lvSound";
        QTest::newRow("antivirus") << "ckAntivirus" << "" << "eAVScanner";
        QTest::newRow("external editor") << "rbEditorExternal" << "rbEditorInternal" << "eEditorExternal";
        QTest::newRow("fixed list view") << "rbRemoteUseFix" << "rbRemoteUseLast" << "ckRemoteFlags";
        QTest::newRow("download limit") << "rbDLConstant" << "rbDLNoLimit" << "eDLLimit";
        QTest::newRow("fixed folder") << "rbDefaultFolder" << "rbRememberFolder" << "bDefaultFolder";
    }

    void controlsFollowTheirSwitches()
    {
        QFETCH(QString, on);
        QFETCH(QString, off);
        QFETCH(QString, dependent);
        // The options window is built directly from defaults, with no main window, so only its own
        // switching is tested.
        TfrmOptions d(DefaultOptions(), TDisplaySettings(), {}, DefaultSoundEvents());
        QWidget *target = Find<QWidget>(&d, dependent.toLatin1().constData());
        SetControl(&d, on.toLatin1().constData(), true);
        QVERIFY(target->isEnabled());
        // For radio buttons the other button of the pair is clicked and the value ignored; for
        // check boxes false unticks `on`.
        SetControl(&d, (off.isEmpty() ? on : off).toLatin1().constData(), false);
        QVERIFY(!target->isEnabled());
    }

    void proxyFieldsNeedAScheme()
    {
        TOptions o = DefaultOptions();
        // A proxy type the list does not offer is shown as the entry with data 0, which leaves the
        // proxy fields disabled.
        o.FtpProxyType = 99;  // not offered: scheme 0
        TfrmOptions d(o, TDisplaySettings(), {}, DefaultSoundEvents());
        auto *types = Find<QComboBox>(&d, "cbProxyType");
        QCOMPARE(types->currentData().toInt(), 0);
        QVERIFY(!Find<QWidget>(&d, "eProxyHost")->isEnabled());
        // Selected by item data, not text; scheme 4 enables the fields, and the port shows 21.
        types->setCurrentIndex(types->findData(4));
        QVERIFY(Find<QWidget>(&d, "eProxyHost")->isEnabled());
        QCOMPARE(Find<QLineEdit>(&d, "eProxyPort")->text(), QStringLiteral("21"));
        // The type label names the box.
        QCOMPARE(types->accessibleName(), QStringLiteral("代理类型:"));
    }

    void storedFormsOfTheChoices()
    {
        TOptions o = DefaultOptions();
        // A leading "*" marks the built-in editor as chosen. The external path after it is kept
        // for the field and written back unchanged.
        o.DefaultEditor = QStringLiteral("*/opt/edit");  // built-in, the external path kept
        o.DirCacheEnabled = true;
        o.RememberLocalListView = true;
        o.LocalListViewStyle = 2;
        o.LocalVisibleColumn = 1;
        o.DefaultFolder.clear();
        o.UserEmail = QStringLiteral("x@y");
        TfrmOptions d(o, TDisplaySettings(), {}, DefaultSoundEvents());
        QVERIFY(Find<QRadioButton>(&d, "rbEditorInternal")->isChecked());
        QCOMPARE(Find<QLineEdit>(&d, "eEditorExternal")->text(), QStringLiteral("/opt/edit"));
        // Remembering: the fixed controls show details with every column.
        QCOMPARE(Find<QComboBox>(&d, "cbLocalStyle")->currentIndex(), 0);
        QVERIFY(Find<QCheckBox>(&d, "ckLocalSize")->isChecked());
        // An empty default folder selects remembering the folder.
        QVERIFY(Find<QRadioButton>(&d, "rbRememberFolder")->isChecked());
        // The minutes wrap round at their arrows.
        Find<QLineEdit>(&d, "eDirCacheM")->setText(QStringLiteral("59"));
        // Stepping the minutes up from 59 with the arrow control wraps to 0. Hours, minutes and
        // seconds are then all zero, so OK turns the cache off.
        Find<QLineEdit>(&d, "eDirCacheM")->parentWidget()->findChild<TUpDown *>()->Step(1);
        QCOMPARE(Find<QLineEdit>(&d, "eDirCacheM")->text(), QStringLiteral("0"));
        // An empty e-mail is replaced by AnonymousPlaceholder() on OK.
        SetControl(&d, "eUserEmail", QString());
        d.OkClick();
        QCOMPARE(d.Options().DefaultEditor, QStringLiteral("*/opt/edit"));
        QVERIFY(!d.Options().DirCacheEnabled);  // 0 hours, 0 minutes, 0 seconds
        QVERIFY(d.Options().RememberLocalListView);
        QCOMPARE(d.Options().LocalListViewStyle, 2);  // the fixed choice is kept while remembering
        QCOMPARE(d.Options().LocalVisibleColumn, 1);
        QCOMPARE(d.Options().UserEmail, AnonymousPlaceholder());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void associationDialog_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("result");  // 1 accepted, 0 rejected, -1 still open
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("returned");
        // The leading dot is dropped and the extension upper-cased: ".txt" returns "TXT".
        QTest::newRow("both") << ".txt" << "/usr/bin/vi" << 1 << "" << "TXT";
        QTest::newRow("neither") << "" << "" << 0 << "" << "";
        // With one field empty, the window stays open and moves focus to the empty field. An "="
        // or "/" in the extension is refused with a message, and focus returns to eExt.
        QTest::newRow("extension only") << "log" << "" << -1 << "eProgram" << "";
        QTest::newRow("program only") << "" << "/bin/x" << -1 << "eExt" << "";
        QTest::newRow("equals sign") << "a=b" << "/bin/x" << -1 << "eExt" << "";
        QTest::newRow("slash") << "a/b" << "/bin/x" << -1 << "eExt" << "";
    }

    void associationDialog()
    {
        QFETCH(QString, ext);
        QFETCH(QString, program);
        QFETCH(int, result);
        QFETCH(QString, focus);
        TfrmInputExt d;
        QCOMPARE(d.windowTitle(), QStringLiteral("文件关联"));
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // An empty association starts the extension field with ".".
        d.SetAssociation(QString(), QString());
        QCOMPARE(Find<QLineEdit>(&d, "eExt")->text(), QStringLiteral("."));
        SetControl(&d, "eExt", ext);
        SetControl(&d, "eProgram", program);
        // The OK answer to the refusal box is queued before OkClick raises it.
        if (ext.contains(u'=') || ext.contains(u'/'))
            AnswerBox(QMessageBox::Ok);
        d.OkClick();
        if (result < 0) {
            QVERIFY(d.isVisible());
            QCOMPARE(d.focusWidget(), Find<QWidget>(&d, focus.toLatin1().constData()));
        } else {
            QCOMPARE(d.result(), result);
            QTEST(d.Extension(), "returned");
        }
    }

    void associationsOnTheEditorPage()
    {
        TRegList ext;
        // Associations are held as "EXT=program" entries.
        ext.Entries = {QStringLiteral("TXT=/usr/bin/vi")};
        TfrmOptions d(DefaultOptions(), TDisplaySettings(), ext, DefaultSoundEvents());
        auto *list = Find<QTreeWidget>(&d, "lvEditorAssociate");
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("/usr/bin/vi"));
        // Editing needs a selected row, so the button starts disabled.
        QVERIFY(!Find<QPushButton>(&d, "bAssocEdit")->isEnabled());
        // Adds one association through the modal input window; a non-null refusal also answers and
        // captures the message box the add raises.
        const auto add = [&d](const QString &e, const QString &program, QString *refusal) {
            WhenModal([e, program, refusal](QWidget *m) {
                SetControl(m, "eExt", e);
                SetControl(m, "eProgram", program);
                if (refusal)
                    AnswerBox(QMessageBox::Ok, refusal);
                Click(m, "bOk");
            });
            Click(&d, "bAssocAdd");
        };
        add(QStringLiteral("md"), QStringLiteral("/usr/bin/ghostwriter"), nullptr);
        // "md" is added beside "TXT", giving two rows.
        QCOMPARE(list->topLevelItemCount(), 2);
        // A second program for the same extension would be lost in the store.
        QString refusal;
        add(QStringLiteral("txt"), QStringLiteral("/usr/bin/nano"), &refusal);
        // The message names the upper-cased extension, and no row is added.
        QVERIFY(refusal.contains(QStringLiteral("TXT")));
        QCOMPARE(list->topLevelItemCount(), 2);
        // Edit the selected row.
        list->setCurrentItem(list->topLevelItem(0));
        // The edit window opens filled with the selected row's extension.
        WhenModal([](QWidget *m) {
            QCOMPARE(Find<QLineEdit>(m, "eExt")->text(), QStringLiteral("TXT"));
            SetControl(m, "eProgram", QStringLiteral("/usr/bin/nano"));
            Click(m, "bOk");
        });
        Click(&d, "bAssocEdit");
        // Only twenty fit in the store: the 21st is refused.
        for (int i = list->topLevelItemCount(); i < kRegListMax; ++i)
            new QTreeWidgetItem(list, {QStringLiteral("E%1").arg(i), QStringLiteral("/bin/x")});
        // Rows were added straight into the list up to kRegListMax; QTRY_VERIFY waits until the
        // answered box has filled the text.
        refusal.clear();
        AnswerBox(QMessageBox::Ok, &refusal);
        Click(&d, "bAssocAdd");
        QTRY_VERIFY(!refusal.isEmpty());
        QCOMPARE(list->topLevelItemCount(), kRegListMax);
        // With two rows selected, editing is disabled while deleting removes both, leaving
        // kRegListMax - 2 entries; the edited TXT row stays first.
        list->clearSelection();
        list->topLevelItem(1)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        QVERIFY(!Find<QPushButton>(&d, "bAssocEdit")->isEnabled());
        Click(&d, "bAssocDelete");
        d.OkClick();
        QCOMPARE(d.CustomExt().Entries.size(), kRegListMax - 2);
        QCOMPARE(d.CustomExt().Entries.first(), QStringLiteral("TXT=/usr/bin/nano"));
    }

    void soundPage()
    {
        TSoundEvents rows = DefaultSoundEvents();
        // Type 1 is a system sound. System 7 is not a known one, so the row shows as the default
        // sound but is handed to OnPlaySound as stored, "1:7:".
        rows[seError].Type = 1;
        rows[seError].System = 7;  // unknown: the default sound
        TfrmOptions d(DefaultOptions(), TDisplaySettings(), {}, rows);
        QStringList played;
        // Each play is recorded as "type:system:filename" and reported as succeeding.
        d.OnPlaySound = [&played](const TSoundEvent &row) {
            played << QStringLiteral("%1:%2:%3").arg(row.Type).arg(row.System).arg(row.Filename);
            return true;
        };
        auto *list = Find<QTreeWidget>(&d, "lvSound");
        QCOMPARE(list->topLevelItem(seError)->text(1), QStringLiteral("系统.默认"));
        QCOMPARE(list->topLevelItem(seConnected)->text(1), QStringLiteral("无声"));
        // Sounds are on for the program, yet nothing is selected, so the three row buttons stay
        // disabled.
        SetControl(&d, "ckSound", true);
        // Nothing selected: nothing to act on.
        for (const char *b : {"bSoundEdit", "bSoundDelete", "bSoundPlay"})
            QVERIFY2(!Find<QPushButton>(&d, b)->isEnabled(), b);

        list->setCurrentItem(list->topLevelItem(seConnected));
        WhenModal([](QWidget *m) {
            QCOMPARE(m->windowTitle(), QStringLiteral("声音事件"));
            QCOMPARE(Find<QLabel>(m, "lEvent")->text(), QStringLiteral("设置声音事件: 已连接"));
            // An empty row has no sound to test and no system choice until a kind is picked;
            // picking a file still leaves test off until a file is named.
            QVERIFY(!Find<QWidget>(m, "bTest")->isEnabled());
            QVERIFY(!Find<QWidget>(m, "cbSystem")->isEnabled());
            SetControl(m, "rbFile", true);
            QVERIFY(!Find<QWidget>(m, "bTest")->isEnabled());  // no file yet
            QVERIFY(Find<QWidget>(m, "bBrowse")->isEnabled());
            SetControl(m, "rbSystem", true);
            SetControl(m, "cbSystem", QStringLiteral("Exclamation"));
            // Test plays the choice from the edit window, recorded as "1:2:" with no file name.
            Click(m, "bTest");
            Click(m, "bOk");
        });
        Click(&d, "bSoundEdit");
        QCOMPARE(list->topLevelItem(seConnected)->text(1), QStringLiteral("系统.惊叹号"));
        QCOMPARE(played, QStringList{QStringLiteral("1:2:")});
        // "播放" plays even with sounds off for the program.
        SetControl(&d, "ckSound", false);
        // Turning sounds off clears the selection.
        QVERIFY(list->selectedItems().isEmpty());
        SetControl(&d, "ckSound", true);
        list->setCurrentItem(list->topLevelItem(seError));
        Click(&d, "bSoundPlay");
        QCOMPARE(played.last(), QStringLiteral("1:7:"));
        Click(&d, "bSoundDelete");
        // Delete makes the row silent and, with no sound left, disables play.
        QCOMPARE(list->topLevelItem(seError)->text(1), QStringLiteral("无声"));
        QVERIFY(!Find<QPushButton>(&d, "bSoundPlay")->isEnabled());
        d.OkClick();
        QCOMPARE(d.Sounds()[seConnected].Type, 1);
        QCOMPARE(d.Sounds()[seConnected].System, 2);
        // OK returns rows by event: connected is now Type 1, System 2, and error Type 0.
        QCOMPARE(d.Sounds()[seError].Type, 0);
    }

    void soundFailureIsLoggedOnce()
    {
        // Written before the window starts: sounds on, and row 0 set to a sound file that does not
        // exist.
        QSettings ini(Ini(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Options/UseSound"), 1);
        ini.setValue(QStringLiteral("Options/Sound/0/Type"), 2);
        ini.setValue(QStringLiteral("Options/Sound/0/Filename"), QStringLiteral("/missing.wav"));
        ini.sync();
        m_sounds.Failure = QStringLiteral("找不到声音文件 /missing.wav。");
        auto w = Make();
        w->show();
        // The failure is logged once the window is up.
        QTRY_VERIFY(w->MessageLog()->toPlainText().contains(m_sounds.Failure));
        Options(w.get(), [](QWidget *m) {
            auto *list = Find<QTreeWidget>(m, "lvSound");
            list->setCurrentItem(list->topLevelItem(seProgramStart));
            Click(m, "bSoundPlay");
            Click(m, "bCancel");
        });
        // One play at start and one from the options window's play button.
        QCOMPARE(m_sounds.Played.size(), 2);
        // Waits so a late second report would show; the failure text must still be in the log only
        // once.
        QTest::qWait(50);
        QCOMPARE(w->MessageLog()->toPlainText().count(m_sounds.Failure), 1);
    }

    void displayPage()
    {
        TfrmOptions d(DefaultOptions(), TDisplaySettings(), {}, DefaultSoundEvents());
        auto *sample = Find<TMessageLog>(&d, "reLogSample");
        // The sample shows five lines in the log's own look.
        QCOMPARE(sample->toPlainText().split(u'\n').size(), 5);
        SetControl(&d, "cbDispLogType", QStringLiteral("响应"));
        SetControl(&d, "eDispLogText", QStringLiteral("RE"));
        const QStringList lines = sample->toPlainText().split(u'\n');
        // The typed "RE" gains a tab, and the sample lines show the new prefix at once.
        QCOMPARE(lines[2], QStringLiteral("RE\t220 欢迎使用 FTP 服务器"));
        QCOMPARE(lines[3], QStringLiteral("RE\t530 用户名或密码错误!"));  // error replies share the prefix
        SetControl(&d, "cbDispLogType", QStringLiteral("响应错误"));
        // The error-reply kind has no text of its own, so its field is disabled but still shows
        // the shared "RE".
        QVERIFY(!Find<QLineEdit>(&d, "eDispLogText")->isEnabled());
        QCOMPARE(Find<QLineEdit>(&d, "eDispLogText")->text(), QStringLiteral("RE"));

        // Each list keeps its own grid lines and font.
        auto *tabs = Find<QTabBar>(&d, "tabListLook");
        // Tab 2 is the download list, whose settings are later read from LVDownload.
        tabs->setCurrentIndex(2);
        SetControl(&d, "ckGridLine", false);
        QString family;  // one with an italic face, so the dialog can keep the style
        for (const QString &f : QFontDatabase::families())
            if (family.isEmpty() && QFontDatabase::styles(f).contains(QStringLiteral("Italic")))
                family = f;
        QVERIFY(!family.isEmpty());
        WhenModal([family](QWidget *m) {
            auto *fonts = Find<QFontDialog>(m, "fdFont");
            QFont f(family);
            f.setPointSize(13);
            f.setItalic(true);
            fonts->setCurrentFont(f);
            SetControl(m, "cbFontColor", QStringLiteral("红色"));
            Click(m, "bOk");
        });
        // The font window opens from the download tab; the handler picks 13 pt italic in the found
        // family and a red colour.
        Click(&d, "bListFont");
        tabs->setCurrentIndex(0);
        // Back on tab 0, the check box shows that list's own grid lines, still on.
        QVERIFY(Find<QCheckBox>(&d, "ckGridLine")->isChecked());
        d.OkClick();
        const TDisplaySettings &out = d.Display();
        QCOMPARE(out.LogResponseText, QStringLiteral("RE\t"));
        QVERIFY(!out.LVDownload.GridLine);
        QVERIFY(out.LVQueue.GridLine);
        // A chosen font is stored as chosen.
        QCOMPARE(out.LVDownload.FontName, QFont(family).family());
        QCOMPARE(out.LVDownload.FontSize, 13);
        // Italic is stored as style 2.
        QCOMPARE(out.LVDownload.FontStyle, 2);
        QCOMPARE(out.LVDownload.FontColor, clRed);
        // The queue keeps the stored default font name.
        QCOMPARE(out.LVQueue.FontName, QStringLiteral("Ms Sans Serif"));
    }

    void windowsDefaultsLookNative()
    {
        const QFont desktop = QApplication::font();
        // The stored default "Ms Sans Serif" at size 8 maps to the desktop font and size; style 1
        // makes it bold.
        const QFont log = StoredFont(QStringLiteral("Ms Sans Serif"), 8, 1);
        QCOMPARE(log.family(), desktop.family());
        QCOMPARE(log.pointSize(), desktop.pointSize());
        QVERIFY(log.bold());
        // Another size is kept, here 12, whatever the case of the name.
        QCOMPARE(StoredFont(QStringLiteral("MS Sans Serif"), 12, 0).pointSize(), 12);
        QCOMPARE(StoredFont(desktop.family(), 8, 0).pointSize(), 8);  // chosen, not the stored default
        QPalette palette;
        palette.setColor(QPalette::Text, Qt::darkCyan);
        palette.setColor(QPalette::Base, Qt::darkBlue);
        // clWindowText and clWindow take the palette's Text and Base. Plain values are 0x00BBGGRR,
        // so 0x00336699 is red 0x99, green 0x66 and blue 0x33, and ColorValue turns it back.
        QCOMPARE(StoredColor(clWindowText, palette), QColor(Qt::darkCyan));
        QCOMPARE(StoredColor(clWindow, palette), QColor(Qt::darkBlue));
        QCOMPARE(StoredColor(0x00336699, palette), QColor(0x99, 0x66, 0x33));
        QCOMPARE(ColorValue(QColor(0x99, 0x66, 0x33)), 0x00336699);
    }

    void everyInputHasItsLabel()
    {
        TfrmOptions d(DefaultOptions(), TDisplaySettings(), {}, DefaultSoundEvents());
        // Every named line edit, combo box and tree must carry an accessible name; object names
        // starting with "q" are skipped.
        for (QWidget *w : d.findChildren<QWidget *>()) {
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QTreeWidget *>(w)) {
                if (w->objectName().isEmpty() || w->objectName().startsWith(u'q'))
                    continue;  // the parts Qt's own controls are made of
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            }
        }
        // The accessible name is the label's text, colon included.
        QCOMPARE(Find<QWidget>(&d, "eTimeout")->accessibleName(), QStringLiteral("连接超时:"));
        QCOMPARE(Find<QWidget>(&d, "eLogDir")->accessibleName(), QStringLiteral("将日志文件保存到文件夹:"));
    }
};

QTEST_MAIN(TstOptions)
#include "tst_options.moc"
