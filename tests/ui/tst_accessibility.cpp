// What a screen reader finds in every window, asked through Qt's accessibility interface: each
// input, list and shown value has a name, no two inputs of one page share one, combo boxes are
// named by their labels, the main window's Tab order follows its layout, its menus carry
// accelerators and its lists' pop-up menus open from the keyboard.
#include "bookmarkfile.h"
#include "inputbox.h"
#include "programfolders.h"
#include "settingsio.h"
#include "soundevents.h"
#include "taccessiblecombobox.h"
#include "tfindreplace.h"
#include "tfrmbookmark.h"
#include "tfrmcertificate.h"
#include "tfrmconnectto.h"
#include "tfrmeditor.h"
#include "tfrminputext.h"
#include "tcustomfilelistview.h"
#include "tfrmabout.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tfrmmanualtransfer.h"
#include "tfrmoptions.h"
#include "tfrmselectfolder.h"
#include "tfrmsetattrib.h"
#include "tfrmsitemanager.h"
#include "tfrmsound.h"
#include "tfrmsync.h"
#include "truststore.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "uitest.h"

#include <QtCore/QSettings>
#include <QtCore/QRegularExpression>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <functional>
#include <memory>

namespace {
QString Name(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

QString Value(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Value) : QString();
}

// Controls that take input. The edit inside a combo or spin box belongs to its box, which
// carries the name.
bool IsInput(QObject *o)
{
    if (qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o) || qobject_cast<QCheckBox *>(o)
        || qobject_cast<QRadioButton *>(o))
        return true;
    auto *edit = qobject_cast<QLineEdit *>(o);
    return edit && !qobject_cast<QComboBox *>(edit->parent()) && !qobject_cast<QAbstractSpinBox *>(edit->parent());
}

// Lists, tables, trees and text areas: a reader announces them by name when they get the focus.
bool IsList(QObject *o)
{
    return (qobject_cast<QAbstractItemView *>(o) && !qobject_cast<QHeaderView *>(o)) || qobject_cast<QTextEdit *>(o)
        || qobject_cast<QPlainTextEdit *>(o);
}

QString Shown(const QLabel *label)
{
    QString text = Qt::mightBeRichText(label->text()) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                      : label->text();
    return text.remove(u'&').trimmed();
}

QString Describe(QObject *o)
{
    return QStringLiteral("%1 (%2)").arg(o->objectName(), QLatin1String(o->metaObject()->className()));
}

// Walks the accessibility tree of `window` as far as it is visible and answers what a reader
// would miss: an input, list or value without a name, a combo box named by its value, a label
// whose name hides the text it shows, two inputs sharing a name.
QStringList Offenders(QWidget *window)
{
    QSet<QObject *> values;  // labels that another label names: they show a value
    for (QLabel *caption : window->findChildren<QLabel *>())
        if (auto *value = qobject_cast<QLabel *>(caption->buddy()))
            values.insert(value);

    QStringList found;
    QHash<QString, QObject *> inputNames;
    int reached = 0;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        if (!iface || iface->state().invisible)
            return;
        QObject *o = iface->object();
        const QString name = iface->text(QAccessible::Name).trimmed();
        if (o && (IsInput(o) || IsList(o)) && ++reached && name.isEmpty())
            found << Describe(o) + QStringLiteral(": no name");
        if (qobject_cast<QPushButton *>(o))  // a window of buttons alone (关于) is reached too
            ++reached;
        if (qobject_cast<QComboBox *>(o) && !name.isEmpty() && name == iface->text(QAccessible::Value).trimmed())
            found << Describe(o) + QStringLiteral(": named by its value \"%1\"").arg(name);
        if (o && IsInput(o) && !name.isEmpty()) {
            if (QObject *other = inputNames.value(name))
                found << Describe(o) + QStringLiteral(": shares the name \"%1\" with %2").arg(name, Describe(other));
            else
                inputNames.insert(name, o);
        }
        if (auto *label = qobject_cast<QLabel *>(o)) {
            const QString shown = Shown(label);
            if (values.contains(label) && name.isEmpty())
                found << Describe(o) + QStringLiteral(": a value without a name");
            else if (!shown.isEmpty() && !QString(name).remove(u'&').contains(shown))
                found << Describe(o) + QStringLiteral(": its name \"%1\" hides \"%2\"").arg(name, shown);
        }
        // The rows of a list, the items of a combo box and menus are not controls of the page.
        if (o && (IsList(o) || qobject_cast<QComboBox *>(o) || qobject_cast<QMenuBar *>(o) || qobject_cast<QMenu *>(o)))
            return;
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    if (reached == 0)  // a window that is not shown has nothing a reader could reach
        found << Describe(window) + QStringLiteral(": no input, list or button reached");
    return found;
}

// The pages of a window: the options' page list, else the first tab control; one page without.
int PageCount(QWidget *w)
{
    if (auto *list = w->findChild<QListWidget *>(QStringLiteral("lbPages")))
        return list->count();
    if (auto *tabs = w->findChild<QTabWidget *>())
        return tabs->count();
    return 1;
}

void ShowPage(QWidget *w, int page)
{
    if (auto *list = w->findChild<QListWidget *>(QStringLiteral("lbPages")))
        list->setCurrentRow(page);
    else if (auto *tabs = w->findChild<QTabWidget *>())
        tabs->setCurrentIndex(page);
}
}  // namespace

class TstAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    std::unique_ptr<TSettingsStore> m_store;
    TRecordingSoundPlayer m_sounds;
    TBookmarkList m_bookmarks;
    TFtpBookmarkItem m_bookmark;

    // A window of the program shown for a test, and what owns it.
    struct TShown {
        std::unique_ptr<QWidget> Owner;
        QWidget *Window = nullptr;
    };

    // Every window and dialog of the program, by a short name.
    TShown Make(const QString &kind)
    {
        const TOptions options = DefaultOptions();
        std::unique_ptr<QWidget> w;
        if (kind == u"main") {
            w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        } else if (kind == u"main-icons") {
            // The lists shown as icons and as a list: the views that show the rows then.
            w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
            w->findChild<TCustomFileListView *>(QStringLiteral("lvLocal"))->SetViewStyle(TCustomFileListView::vsIcon);
            w->findChild<TCustomFileListView *>(QStringLiteral("lvRemote"))->SetViewStyle(TCustomFileListView::vsList);
        } else if (kind == u"about") {
            w = std::make_unique<TfrmAbout>();
        } else if (kind == u"options") {
            TRegList ext;
            ext.Separator = u'=';
            w = std::make_unique<TfrmOptions>(options, TDisplaySettings(), ext, DefaultSoundEvents());
        } else if (kind == u"connect") {
            w = std::make_unique<TfrmConnectTo>(*m_sites, *m_store, options);
        } else if (kind == u"sitemanager") {
            auto d = std::make_unique<TfrmSiteManager>(*m_sites, options);
            // A site is shown, so its pages hold its values.
            QTreeWidgetItem *root = d->Tree()->topLevelItem(0);
            if (root && root->childCount() > 0)
                d->Tree()->setCurrentItem(root->child(0));
            w = std::move(d);
        } else if (kind == u"bookmark") {
            auto d = std::make_unique<TfrmBookmark>();
            d->SetLocalText(QStringLiteral("本地 - /home/"));
            d->SetRemoteText(QStringLiteral("srv - /pub/"));
            w = std::move(d);
        } else if (kind == u"bookmarks") {
            w = std::make_unique<TfrmManageBookmarks>(m_bookmarks);
        } else if (kind == u"editbookmark") {
            w = std::make_unique<TfrmEditBookmark>(m_bookmark);
        } else if (kind == u"chmod") {
            w = std::make_unique<TfrmSetAttrib>();
        } else if (kind == u"sync") {
            w = std::make_unique<TfrmSync>();
        } else if (kind == u"editor") {
            w = std::make_unique<TfrmEditor>(*m_store);
        } else if (kind == u"find") {
            auto editor = std::make_unique<TfrmEditor>(*m_store);
            auto *find = new TFindDialog(editor->findChild<QPlainTextEdit *>(), editor.get());
            editor->show();
            find->show();
            return {std::move(editor), find};
        } else if (kind == u"manual") {
            w = std::make_unique<TfrmManualTransfer>(QStringLiteral("me@example.org"));
        } else if (kind == u"certificate") {
            TCertificateQuestion q;
            q.Server = QStringLiteral("ftp.example.org:21");
            q.Fingerprint = QStringLiteral("AB:CD");
            q.Errors = {QStringLiteral("self-signed")};
            w = std::make_unique<TfrmCertificate>(q);
        } else if (kind == u"inputext") {
            w = std::make_unique<TfrmInputExt>();
        } else if (kind == u"sound") {
            auto d = std::make_unique<TfrmSound>();
            d->SetRow(DefaultSoundEvents()[0]);
            w = std::move(d);
        } else if (kind == u"folder") {
            w = std::make_unique<TfrmSelectFolder>();
        }
        if (w)
            w->show();
        QWidget *window = w.get();
        return {std::move(w), window};
    }

    static QStringList Kinds()
    {
        return {QStringLiteral("main"), QStringLiteral("main-icons"), QStringLiteral("about"), QStringLiteral("options"), QStringLiteral("connect"), QStringLiteral("sitemanager"),
                QStringLiteral("bookmark"), QStringLiteral("bookmarks"), QStringLiteral("editbookmark"),
                QStringLiteral("chmod"), QStringLiteral("sync"), QStringLiteral("editor"), QStringLiteral("find"),
                QStringLiteral("manual"), QStringLiteral("certificate"), QStringLiteral("inputext"),
                QStringLiteral("sound"), QStringLiteral("folder")};
    }

private slots:
    void initTestCase()
    {
        InstallAccessibleComboBoxes();
        m_profile = std::make_unique<TTempProfile>();
        {
            // Windows of this test share the profile: the icon styles of one must not carry over.
            QSettings ini(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Options/RememberLocalListView"), 0);
            ini.setValue(QStringLiteral("Options/RememberRemoteListView"), 0);
        }
        StartProgramFolders();
        m_store = std::make_unique<TSettingsStore>();
        m_sites = std::make_unique<TSiteManager>();
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("srv");
        site->Tag.SiteId = m_sites->NewSiteId();
        site->Detail.Host = QStringLiteral("srv.example");
        m_sites->AddSite(std::move(site));
        m_bookmark.Name = QStringLiteral("pub");
        m_bookmark.Host = QStringLiteral("srv.example");
        m_bookmark.Path = QStringLiteral("/pub/");
        auto b = std::make_unique<TFtpBookmarkItem>(m_bookmark);
        m_bookmarks.push_back(std::move(b));
    }

    void cleanupTestCase()
    {
        m_sites.reset();
        m_store.reset();
        m_profile.reset();
    }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("page");
        for (const QString &kind : Kinds()) {
            const TShown shown = Make(kind);
            QVERIFY2(shown.Window, qPrintable(kind));
            const int pages = PageCount(shown.Window);
            for (int page = 0; page < pages; ++page)
                QTest::addRow("%s/%d", qPrintable(kind), page) << kind << page;
        }
        QTest::addRow("inputbox/0") << QStringLiteral("inputbox") << 0;
    }

    void everyControlIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(int, page);
        QStringList offenders;
        if (kind == u"inputbox") {
            WhenModal([&offenders](QWidget *box) {
                offenders = Offenders(box);
                box->close();
            });
            QString value = QStringLiteral("x");
            InputQuery(nullptr, QStringLiteral("新建目录"), QStringLiteral("目录名:"), value);
        } else {
            const TShown shown = Make(kind);
            ShowPage(shown.Window, page);
            offenders = Offenders(shown.Window);
        }
        QVERIFY2(offenders.isEmpty(),
                 qPrintable(QStringLiteral("%1 offender(s):\n  ").arg(offenders.size()) + offenders.join(QStringLiteral("\n  "))));
    }

    // Names that say what a control is for, asked by object name; a value label says its
    // caption and its value.
    void controlsAreNamedByTheirLabels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const auto row = [](const char *kind, int page, const char *control, const char *name) {
            QTest::addRow("%s/%s", kind, control) << QString::fromLatin1(kind) << page << QString::fromLatin1(control)
                                                   << QString::fromUtf8(name);
        };
        row("main", 0, "cbDrive", "本地路径");
        row("main", 0, "cbRemotePath", "远程路径");
        row("main", 0, "lvLocal", "本地");
        row("main", 0, "lvRemote", "远程");
        row("main", 0, "reMessageLog", "消息日志");
        row("main", 0, "tvLocal", "本地文件夹树");
        row("main", 0, "tvRemote", "远程文件夹树");
        row("main", 0, "lvQueue", "队列");
        row("main", 1, "lvUploaded", "已上传");
        row("main", 2, "lvDownloaded", "已下载");
        row("options", 0, "eKeep2", "随机时间间隔的上限 (秒)");
        row("options", 0, "eDirCacheH", "目录被缓存的时间上限: 小时");
        row("options", 4, "cbLogType", "开始新的日志:");
        row("options", 5, "cbProxyType", "代理类型:");
        row("options", 9, "cbDispLogType", "类型:");
        row("options", 9, "cbDispLogColor", "颜色:");
        row("options", 10, "cbLocalStyle", "本地文件列表 列表样式:");
        row("options", 10, "cbRemoteStyle", "远程文件列表 列表样式:");
        row("options", 11, "eULLimit", "文件上传速度限制 (KB/秒)");
        row("options", 11, "eDLLimit", "文件下载速度限制 (KB/秒)");
        row("connect", 0, "cbHost", "服务器:");
        row("connect", 2, "cbProxyType", "代理类型:");
        row("sitemanager", 0, "cbSiteTls", "加密:");
        row("sitemanager", 0, "cbSiteCharset", "字符集:");
        row("sitemanager", 2, "cbProxyType", "代理类型:");
        row("sitemanager", 3, "lStatConnection", "连接: 0 / 0");
        row("editbookmark", 0, "lSite", "站点: srv.example");
        row("editbookmark", 0, "lDir", "目录: /pub/");
        row("chmod", 0, "ck_O_R", "所有者 读取");
        row("chmod", 0, "ck_G_W", "团体 写入");
        row("chmod", 0, "ck_P_E", "公共 执行");
        row("sync", 0, "lvSync", "同步列表");
    }

    void controlsAreNamedByTheirLabels()
    {
        QFETCH(QString, kind);
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(QString, name);
        const TShown shown = Make(kind);
        ShowPage(shown.Window, page);
        QWidget *c = shown.Window->findChild<QWidget *>(control);
        QVERIFY(c);
        QCOMPARE(Name(c), name);
        if (auto *box = qobject_cast<QComboBox *>(c))
            QCOMPARE(Value(c), box->isEditable() ? box->lineEdit()->text() : box->currentText());
    }

    // A path box keeps its name whatever path it shows.
    void pathBoxesKeepTheirNames()
    {
        const TShown shown = Make(QStringLiteral("main"));
        for (const char *box : {"cbDrive", "cbRemotePath"}) {
            auto *combo = shown.Window->findChild<QComboBox *>(QLatin1String(box));
            QVERIFY(combo);
            const QString name = Name(combo);
            combo->setEditText(QStringLiteral("/pub/incoming/"));
            QCOMPARE(Name(combo), name);
            QCOMPARE(Value(combo), QStringLiteral("/pub/incoming/"));
        }
    }

    // Tab visits the panes left to right, then the queue and the log, and comes round.
    void tabFollowsTheLayout()
    {
        const TShown shown = Make(QStringLiteral("main"));
        QWidget *w = shown.Window;
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->findChild<QWidget *>(QStringLiteral("pRight"))->setEnabled(true);  // as once a listing arrived
        w->findChild<QWidget *>(QStringLiteral("cbDrive"))->setFocus();
        const QStringList wanted{QStringLiteral("cbDrive"), QStringLiteral("lvLocal"), QStringLiteral("cbRemotePath"),
                                 QStringLiteral("lvRemote"), QStringLiteral("lvQueue"), QStringLiteral("reMessageLog")};
        QStringList seen, trail;
        for (int i = 0; i < 100 && seen.size() < wanted.size() + 1; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            // The edit of a path box stands for its box.
            if (qobject_cast<QComboBox *>(focus->parentWidget()))
                focus = focus->parentWidget();
            trail << Describe(focus);
            if (wanted.contains(focus->objectName()) && (seen.isEmpty() || seen.last() != focus->objectName()))
                seen << focus->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(seen == wanted + QStringList{QStringLiteral("cbDrive")}, qPrintable(trail.join(QStringLiteral(" > "))));
    }

    // Every item of the main menus has an accelerator letter, its own within a main menu (the
    // remote "列表查看" sub-menu shares "D" between "详细信息" and "日期" by its given texts);
    // the tool bar shows the captions without them.
    void menusCarryAccelerators()
    {
        const TShown shown = Make(QStringLiteral("main"));
        auto *bar = shown.Window->findChild<QMenuBar *>();
        QVERIFY(bar);
        static const QRegularExpression accelerator(QStringLiteral("\\(&(.)\\)"));
        std::function<void(QMenu *, bool)> check = [&](QMenu *menu, bool own) {
            QSet<QString> letters;
            for (QAction *a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible() || a->text() == u"A&SCII")
                    continue;
                const QRegularExpressionMatch m = accelerator.match(a->text());
                QVERIFY2(m.hasMatch(), qPrintable(menu->title() + QStringLiteral(" > ") + a->text()));
                QVERIFY2(!own || !letters.contains(m.captured(1).toUpper()),
                         qPrintable(menu->title() + QStringLiteral(" > ") + a->text()));
                letters.insert(m.captured(1).toUpper());
                if (a->menu())
                    check(a->menu(), false);
            }
        };
        for (QAction *top : bar->actions())
            if (top->menu() && top->menu()->objectName() != u"mnBookmarks")  // bookmarks are named by the user
                check(top->menu(), true);
        for (const char *name : {"acDisconnect", "acQueueProcess", "acOption"}) {
            auto *a = shown.Window->findChild<QAction *>(QLatin1String(name));
            QVERIFY(a);
            QVERIFY2(!a->iconText().contains(u'&'), name);
        }
        QCOMPARE(shown.Window->findChild<QAction *>(QStringLiteral("acDisconnect"))->text(), QStringLiteral("断开(&D)"));
    }

    // A list's pop-up menu opens from the keyboard, by the menu key or Shift+F10, takes the
    // keyboard and offers its commands by name. (Qt announces an opened menu and each item the
    // keys move to on the accessibility bus; the offscreen platform has no bus to watch.)
    void popupMenusOpenFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("shiftF10");
        QTest::newRow("local, menu key") << QStringLiteral("lvLocal") << QStringLiteral("pmLocal") << false;
        QTest::newRow("queue, menu key") << QStringLiteral("lvQueue") << QStringLiteral("pmQueue") << false;
        QTest::newRow("local, Shift+F10") << QStringLiteral("lvLocal") << QStringLiteral("pmLocal") << true;
        QTest::newRow("remote, Shift+F10") << QStringLiteral("lvRemote") << QStringLiteral("pmRemote") << true;
        QTest::newRow("queue, Shift+F10") << QStringLiteral("lvQueue") << QStringLiteral("pmQueue") << true;
    }

    void popupMenusOpenFromTheKeyboard()
    {
        QFETCH(QString, list);
        QFETCH(QString, menu);
        QFETCH(bool, shiftF10);
        const TShown shown = Make(QStringLiteral("main"));
        QWidget *w = shown.Window;
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->findChild<QWidget *>(QStringLiteral("pRight"))->setEnabled(true);  // as once a listing arrived
        auto *view = w->findChild<QAbstractItemView *>(list);
        QVERIFY(view);
        view->setFocus();

        if (shiftF10) {
            QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // What the desktop's platform plugin makes of the menu key; the offscreen one has none.
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QCoreApplication::sendEvent(w->windowHandle(), &menuKey);
        }
        auto *popup = w->findChild<QMenu *>(menu);
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), popup);

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(popup);
        QCOMPARE(iface->role(), QAccessible::PopupMenu);
        QVERIFY(!iface->state().invisible);
        QStringList items;
        for (int i = 0; i < iface->childCount(); ++i)
            if (iface->child(i)->role() != QAccessible::Separator)
                items << iface->child(i)->text(QAccessible::Name);
        QVERIFY2(items.size() > 3 && !items.contains(QString()), qPrintable(items.join(u'|')));
        popup->close();
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
