// The site manager window driven by its control names: new sites and folders, the pages and
// their switches, moving and deleting, statistics, and what saving writes into the store.
#include "dialogutil.h"
#include "helpers.h"
#include "programfolders.h"
#include "tfrmsitemanager.h"
#include "tnamecodec.h"
#include "tsitemanager.h"
#include "ttempprofile.h"
#include "uitest.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

#include <memory>

// Drives TfrmSiteManager over a TSiteManager store that init rebuilds for every test, with a
// temporary profile and fixed options. A test first puts sites and folders into the store with
// Add, and only then builds the window with Make, so the tree shows them. It then selects nodes by
// path with Node, clicks controls by object name, and answers message boxes in advance with
// AnswerBox. After "bSave", the store holds what the window wrote, and Stored reads it back as
// folder or site, level and name, in the store's order.
class TstSiteManagerWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    // Reset in cleanup before the profile, so that each test starts from an empty store.
    std::unique_ptr<TSiteManager> m_sites;
    TOptions m_options;

    std::unique_ptr<TfrmSiteManager> Make()
    {
        // The window reads the store and the options when it is built, so any Add calls must come
        // before Make.
        auto d = std::make_unique<TfrmSiteManager>(*m_sites, m_options);
        d->show();
        return d;
    }
    // Entries are added flat. Level places an entry under the latest folder above it in the
    // store's order, so an entry with level 1 added after a folder goes into that folder. Folders
    // get SiteId 0 and no host. Each site gets a fresh id and the host name.example, so it passes
    // the window's host-required check. The reference points into the store and is used to set
    // fields before Make.
    TFtpSiteInfo &Add(const QString &name, int level, bool folder = false)
    {
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = name;
        site->Tag.Level = level;
        site->Tag.IsFolder = folder;
        site->Tag.SiteId = folder ? 0 : m_sites->NewSiteId();
        site->Detail.Host = folder ? QString() : name + QStringLiteral(".example");
        TFtpSiteInfo &ref = *site;
        m_sites->AddSite(std::move(site));
        return ref;
    }
    // The node at "folder/name" below the root.
    static QTreeWidgetItem *Node(TfrmSiteManager *d, const QString &path)
    {
        // An empty path returns the root, "所有 FTP 站点".
        QTreeWidgetItem *node = d->Tree()->topLevelItem(0);
        for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
            QTreeWidgetItem *next = nullptr;
            // When two children share a text, the last one wins. Once a part is not found, node
            // stays null and the remaining parts are skipped, so a missing path returns nullptr.
            for (int i = 0; node && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == part)
                    next = node->child(i);
            node = next;
        }
        return node;
    }
    static QStringList Children(QTreeWidgetItem *node)
    {
        QStringList names;
        for (int i = 0; i < node->childCount(); ++i)
            names << node->child(i)->text(0);
        return names;
    }
    QStringList Stored() const
    {
        QStringList entries;
        for (int i = 0; i < m_sites->SiteCount(); ++i) {
            const TFtpSiteInfo s = m_sites->GetSite(i);
            // For example, a folder Z at the top is "F0:Z", and a site A inside it is "S1:A".
            entries << QStringLiteral("%1%2:%3").arg(QChar(s.Tag.IsFolder ? u'F' : u'S')).arg(s.Tag.Level).arg(s.Tag.Name);
        }
        return entries;
    }
    static QLineEdit *Edit(TfrmSiteManager *d, const char *name) { return Find<QLineEdit>(d, name); }
    static QCheckBox *Check(TfrmSiteManager *d, const char *name) { return Find<QCheckBox>(d, name); }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
        // The tests rely on these values: the e-mail becomes a new site's password, and 60 and 2
        // show in the connection boxes under "使用默认值".
        m_options = DefaultOptions();
        m_options.UserEmail = QStringLiteral("me@example.org");
        m_options.ConnTimeout = 60;
        m_options.NumRetry = 2;
        m_options.RetryDelay = 5;
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    void labelsAndCaptions()
    {
        auto d = Make();
        QCOMPARE(d->windowTitle(), QStringLiteral("站点管理器"));
        QCOMPARE(Edit(d.get(), "eSiteHost")->accessibleName(), QStringLiteral("主机:"));
        // The two time-out boxes share the label "超时:", and their group titles tell them apart.
        QCOMPARE(Edit(d.get(), "eAdvConnTimeout")->accessibleName(), QStringLiteral("连接设置 超时:"));
        QCOMPARE(Edit(d.get(), "eAdvTransTimeout")->accessibleName(), QStringLiteral("传输设置 超时:"));
        QCOMPARE(Find<QLabel>(d.get(), "lStatLast")->accessibleName(), QStringLiteral("上一次连接:"));
        QCOMPARE(d->Tree()->topLevelItem(0)->text(0), QStringLiteral("所有 FTP 站点"));
        // Nothing shown: the pages and "连接" are off.
        QVERIFY(!Find<QTabWidget>(d.get(), "PageControl1")->isEnabled());
        QVERIFY(!Find<QWidget>(d.get(), "bConnect")->isEnabled());
    }

    void newSitesAndFoldersAreNamedApart()
    {
        auto d = Make();
        // With the root selected, each new site goes directly below it.
        d->Tree()->setCurrentItem(d->Tree()->topLevelItem(0));
        for (int i = 0; i < 3; ++i) {
            Click(d.get(), "bNewSite");
            Edit(d.get(), "eSiteHost")->setText(QStringLiteral("h%1").arg(i));
        }
        // Names stay apart with a counter suffix: the first is bare, the next ones get 1, then 2.
        QCOMPARE(Children(Node(d.get(), {})),
                 (QStringList{QStringLiteral("新建站点"), QStringLiteral("新建站点 1"), QStringLiteral("新建站点 2")}));
        QCOMPARE(Edit(d.get(), "eSitePassword")->text(), QStringLiteral("me@example.org"));

        // A site without a host keeps the user on it.
        Click(d.get(), "bNewSite");
        QString text;
        AnswerBox(QMessageBox::Ok, &text);
        Click(d.get(), "bNewFolder");
        QCOMPARE(text, QStringLiteral("您必须输入服务器名!"));
        QCOMPARE(Node(d.get(), {})->childCount(), 4);
        AnswerBox(QMessageBox::Ok, &text);
        text.clear();
        d->Tree()->setCurrentItem(d->Tree()->topLevelItem(0));
        QTRY_COMPARE(text, QStringLiteral("您必须输入服务器名!"));
        QTRY_COMPARE(d->Tree()->currentItem(), Node(d.get(), QStringLiteral("新建站点 3")));

        Edit(d.get(), "eSiteHost")->setText(QStringLiteral("h3"));
        Click(d.get(), "bNewFolder");
        // Folder names are unique per parent only: the folder nested inside the first one is also
        // "新建文件夹".
        Click(d.get(), "bNewFolder");  // inside the new folder, which is selected
        d->Tree()->setCurrentItem(d->Tree()->topLevelItem(0));
        Click(d.get(), "bNewFolder");
        // Folders come before sites below the same parent, so the first two root children are the
        // two root folders.
        QCOMPARE(Children(Node(d.get(), {})).mid(0, 2),
                 (QStringList{QStringLiteral("新建文件夹"), QStringLiteral("新建文件夹 1")}));
        QCOMPARE(Children(Node(d.get(), QStringLiteral("新建文件夹"))), QStringList{QStringLiteral("新建文件夹")});
        Click(d.get(), "bSave");
        QCOMPARE(d->result(), TfrmSiteManager::mrSaved);
        // The four sites and three folders are saved, and saving gives the new sites non-zero ids.
        QCOMPARE(m_sites->SiteCount(), 7);
        QVERIFY(m_sites->FindByName(QStringLiteral("新建站点 2"), true)->Tag.SiteId != 0);
    }

    void saveStoresTheTreeInOrder()
    {
        Add(QStringLiteral("b"), 0);
        Add(QStringLiteral("Z"), 0, true);
        Add(QStringLiteral("A"), 1);
        Add(QStringLiteral("c"), 0, true);
        Add(QStringLiteral("lost"), 4);  // deeper than its place allows: kept, in Z's folder... of c
        {
            auto d = Make();
            Click(d.get(), "bSave");
        }
        // The saved order lists folders before sites. Each group is sorted regardless of case, so
        // c comes before Z, though 'Z' comes before 'c' in code order. "lost" had level 4 after c,
        // so it is stored as level 1 inside c.
        QCOMPARE(Stored(), (QStringList{QStringLiteral("F0:c"), QStringLiteral("S1:lost"), QStringLiteral("F0:Z"),
                                        QStringLiteral("S1:A"), QStringLiteral("S0:b")}));
        {
            auto d = Make();
            d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("b")));
            // Dropped on a site, b lands in that site's folder next to it and ends at level 2 once
            // Z is inside c. Moving c into its own child Z is refused.
            d->MoveNode(Node(d.get(), QStringLiteral("b")), Node(d.get(), QStringLiteral("Z/A")));
            d->MoveNode(Node(d.get(), QStringLiteral("Z")), Node(d.get(), QStringLiteral("c")));
            d->MoveNode(Node(d.get(), QStringLiteral("c")), Node(d.get(), QStringLiteral("c/Z")));  // not into itself
            Click(d.get(), "bSave");
        }
        QCOMPARE(Stored(), (QStringList{QStringLiteral("F0:c"), QStringLiteral("F1:Z"), QStringLiteral("S2:A"),
                                        QStringLiteral("S2:b"), QStringLiteral("S1:lost")}));
        // The file written reads back to the same tree.
        TSiteManager reread;
        // The reread store must match entry by entry. It is loaded from what the save wrote, not
        // from memory.
        QCOMPARE(reread.LoadSites(m_options), TSiteFileResult::Loaded);
        for (int i = 0; i < m_sites->SiteCount(); ++i) {
            TFtpSiteInfo a = m_sites->GetSite(i), b = reread.GetSite(i);
            // Ids and the prompt flag are left out of the comparison. A password saved empty is
            // expected to read back as the options' e-mail.
            a.Tag.SiteId = b.Tag.SiteId = 0;
            a.Detail.AskPassword = b.Detail.AskPassword;
            QCOMPARE(b.Detail.Password, a.Detail.Password.isEmpty() ? m_options.UserEmail : a.Detail.Password);
            a.Detail.Password = b.Detail.Password;
            QVERIFY(b == a);
        }
    }

    void pagesShowEachSitesOwnValues()
    {
        TFtpSiteInfo &p = Add(QStringLiteral("p"), 0);
        p.Detail.Anonymous = false;
        p.Detail.UserName = QStringLiteral("alice");
        p.Detail.Password = QStringLiteral("a1");
        p.UseOwnConn = 1;
        p.ConnTimeout = 99;
        p.ConnRetries = 3;
        p.ConnDelay = 7;
        Add(QStringLiteral("q"), 0);  // anonymous, the default times
        auto d = Make();
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("p")));
        QCOMPARE(Edit(d.get(), "eSiteUsername")->text(), QStringLiteral("alice"));
        QCOMPARE(Edit(d.get(), "eAdvConnTimeout")->text(), QStringLiteral("99"));

        // The anonymous switch and "使用默认值" hide the site's own values and bring them back.
        Check(d.get(), "ckSiteAnonymous")->click();
        QCOMPARE(Edit(d.get(), "eSiteUsername")->text(), QStringLiteral("anonymous"));
        QVERIFY(!Edit(d.get(), "eSiteUsername")->isEnabled());
        Check(d.get(), "ckSiteAnonymous")->click();
        QCOMPARE(Edit(d.get(), "eSiteUsername")->text(), QStringLiteral("alice"));
        QCOMPARE(Edit(d.get(), "eSitePassword")->text(), QStringLiteral("a1"));
        // "使用默认值" swaps in the options' values (60 time-out, 2 retries) and disables the group.
        // Turning it off brings back p's 99 and 7.
        Check(d.get(), "ckAdvConnUseDef")->click();
        QCOMPARE(Edit(d.get(), "eAdvConnTimeout")->text(), QStringLiteral("60"));
        QCOMPARE(Edit(d.get(), "eAdvConnRetry")->text(), QStringLiteral("2"));
        QVERIFY(!Find<QWidget>(d.get(), "pAdvConn")->isEnabled());
        Check(d.get(), "ckAdvConnUseDef")->click();
        QCOMPARE(Edit(d.get(), "eAdvConnTimeout")->text(), QStringLiteral("99"));
        QCOMPARE(Edit(d.get(), "eAdvConnDelay")->text(), QStringLiteral("7"));

        // Nothing of p reaches q when its switches are turned.
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("q")));
        QVERIFY(Check(d.get(), "ckAdvConnUseDef")->isChecked());
        Check(d.get(), "ckSiteAnonymous")->click();
        QCOMPARE(Edit(d.get(), "eSiteUsername")->text(), QStringLiteral("anonymous"));
        QVERIFY(Edit(d.get(), "eSitePassword")->text() != QStringLiteral("a1"));
        Check(d.get(), "ckAdvConnUseDef")->click();
        // With its own values turned on, q shows 30. That is neither p's 99 nor the options' 60.
        QCOMPARE(Edit(d.get(), "eAdvConnTimeout")->text(), QStringLiteral("30"));

        // The prompt box: the password is not stored for a site that asks for it.
        Edit(d.get(), "eSiteUsername")->setText(QStringLiteral("quentin"));
        Edit(d.get(), "eSitePassword")->setText(QStringLiteral("q1"));
        // Checking the prompt box clears and disables the password box. The saved q keeps its user
        // name, asks for the password, stores none, and keeps its own connection values.
        Check(d.get(), "ckSitePrompt")->click();
        QVERIFY(Edit(d.get(), "eSitePassword")->text().isEmpty());
        QVERIFY(!Edit(d.get(), "eSitePassword")->isEnabled());
        Click(d.get(), "bSave");
        const TFtpSiteInfo *q = m_sites->FindByName(QStringLiteral("q"), true);
        QCOMPARE(q->Detail.UserName, QStringLiteral("quentin"));
        QVERIFY(q->Detail.AskPassword);
        QVERIFY(q->Detail.Password.isEmpty());
        QCOMPARE(q->UseOwnConn, 1);
        // Editing q must leave p's stored password as it was.
        QCOMPARE(m_sites->FindByName(QStringLiteral("p"), true)->Detail.Password, QStringLiteral("a1"));
    }

    // Each site shows and keeps its own TLS mode and character set. Choosing implicit TLS moves
    // the FTP port to 990 and leaving it moves 990 back; a port of the user's own stays.
    void tlsModeAndCharset()
    {
        TFtpSiteInfo &g = Add(QStringLiteral("g"), 0);
        g.Detail.Tls = TTlsMode::Required;
        g.Detail.Charset = QStringLiteral("GBK");
        Add(QStringLiteral("h"), 0);
        auto d = Make();
        auto *tls = Find<QComboBox>(d.get(), "cbSiteTls");
        auto *charset = Find<QComboBox>(d.get(), "cbSiteCharset");
        QLineEdit *port = Edit(d.get(), "eSitePort");
        QCOMPARE(tls->accessibleName(), QStringLiteral("加密:"));
        QCOMPARE(charset->accessibleName(), QStringLiteral("字符集:"));
        QStringList modes;
        for (int i = 0; i < tls->count(); ++i)
            modes << tls->itemText(i);
        QCOMPARE(modes, (QStringList{QStringLiteral("不加密"), QStringLiteral("如果可用则使用显式 TLS"),
                                     QStringLiteral("要求显式 TLS"), QStringLiteral("隐式 TLS")}));
        QCOMPARE(charset->itemText(0), QStringLiteral("自动"));
        // The charset list is "自动" followed by every name TNameCodec offers.
        QCOMPARE(charset->count(), 1 + TNameCodec::CharsetNames().size());

        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("g")));
        QCOMPARE(tls->currentText(), QStringLiteral("要求显式 TLS"));
        QCOMPARE(charset->currentText(), QStringLiteral("GBK"));
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("h")));
        // A site with nothing set shows the first mode, "不加密", and "自动".
        QCOMPARE(tls->currentIndex(), 0);
        QCOMPARE(charset->currentText(), QStringLiteral("自动"));

        // End picks the last entry, implicit TLS, which moves the port from 21 to 990. Home goes
        // back to the first entry and moves 990 back to 21. A port set by hand, 2121, is left
        // alone.
        QTest::keyClick(tls, Qt::Key_End);
        QCOMPARE(tls->currentText(), QStringLiteral("隐式 TLS"));
        QCOMPARE(port->text(), QStringLiteral("990"));
        QTest::keyClick(tls, Qt::Key_Home);
        QCOMPARE(port->text(), QStringLiteral("21"));
        port->setText(QStringLiteral("2121"));
        QTest::keyClick(tls, Qt::Key_End);
        QCOMPARE(port->text(), QStringLiteral("2121"));
        charset->setCurrentIndex(charset->findText(QStringLiteral("Big5")));
        Click(d.get(), "bSave");

        // Only the site that was changed gets the new values; g keeps Required and GBK.
        const TSiteDetail &h = m_sites->FindByName(QStringLiteral("h"), true)->Detail;
        QCOMPARE(h.Tls, TTlsMode::Implicit);
        QCOMPARE(h.Charset, QStringLiteral("Big5"));
        QCOMPARE(h.Port, 2121);
        const TSiteDetail &stored = m_sites->FindByName(QStringLiteral("g"), true)->Detail;
        QCOMPARE(stored.Tls, TTlsMode::Required);
        QCOMPARE(stored.Charset, QStringLiteral("GBK"));
    }

    void numericBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        // The box settles on losing focus. An empty box gets a default (30 and 5 in these rows). A
        // time-out of 0 rises to 1, while 0 retries is kept. A key that would push the value past
        // the maximum is dropped, so "1001" stops at 100 and "65536" at 6553.
        QTest::newRow("time-out above 1000") << QStringLiteral("eAdvConnTimeout") << QStringLiteral("1001")
                                             << QStringLiteral("100");
        QTest::newRow("empty time-out") << QStringLiteral("eAdvTransTimeout") << QString() << QStringLiteral("30");
        QTest::newRow("zero time-out") << QStringLiteral("eAdvConnTimeout") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("letters in a delay") << QStringLiteral("eAdvConnDelay") << QStringLiteral("ab")
                                            << QStringLiteral("5");
        QTest::newRow("no retries") << QStringLiteral("eAdvTransRetry") << QStringLiteral("0") << QStringLiteral("0");
        QTest::newRow("port above 65535") << QStringLiteral("eSitePort") << QStringLiteral("65536")
                                          << QStringLiteral("6553");
    }

    void numericBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        TFtpSiteInfo &p = Add(QStringLiteral("p"), 0);
        // Own connection and transfer values are switched on, so the boxes under test are enabled.
        p.UseOwnConn = p.UseOwnTrans = 1;
        auto d = Make();
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("p")));
        auto *edit = d->findChild<TNumericEdit *>(box);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        // The focus-out event is sent straight to the box rather than moving focus.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
        QTEST(edit->text(), "left");
    }

    void deleting()
    {
        Add(QStringLiteral("F"), 0, true);
        Add(QStringLiteral("inner"), 1);
        Add(QStringLiteral("s"), 0);
        auto d = Make();
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("F")));
        // The first answer is No: the folder and its contents stay. The second answer is Yes: the
        // folder goes with its child.
        QString question;
        AnswerBox(QMessageBox::No, &question);
        Click(d.get(), "bDelete");
        QCOMPARE(question, QStringLiteral("是否要删除该文件夹及其所有内容?"));
        QVERIFY(Node(d.get(), QStringLiteral("F/inner")));
        AnswerBox(QMessageBox::Yes);
        Click(d.get(), "bDelete");
        QVERIFY(!Node(d.get(), QStringLiteral("F")));

        // The site shown is deleted while selected: nothing of it is stored afterwards.
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("s")));
        // The site is deleted while its host box is empty. The host-required check does not stop
        // the delete, and the pages are disabled afterwards.
        Edit(d.get(), "eSiteHost")->clear();
        Click(d.get(), "bDelete");
        QVERIFY(!Node(d.get(), QStringLiteral("s")));
        QVERIFY(!Find<QTabWidget>(d.get(), "PageControl1")->isEnabled());
        d->Tree()->setCurrentItem(d->Tree()->topLevelItem(0));
        Click(d.get(), "bDelete");  // the root stays
        Click(d.get(), "bSave");
        QCOMPARE(d->result(), TfrmSiteManager::mrSaved);
        // After deleting the folder, its site and s, nothing is left in the store.
        QCOMPARE(m_sites->SiteCount(), 0);
    }

    void proxySchemeNeedsItsHost()
    {
        Add(QStringLiteral("p"), 0);
        auto d = Make();
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("p")));
        // Turning the default proxy off gives the site its own proxy settings, which enables the
        // scheme box.
        Check(d.get(), "ckProxyDefault")->click();
        auto *scheme = Find<QComboBox>(d.get(), "cbProxyType");
        SelectProxyType(scheme, 2);  // SITE hostname
        QCOMPARE(scheme->currentText(), QStringLiteral("SITE hostname"));
        QVERIFY(Find<QWidget>(d.get(), "pProxyDetil")->isEnabled());
        QString text;
        AnswerBox(QMessageBox::Ok, &text);
        // A scheme that needs a host, saved with the host box empty, shows the message and keeps
        // the window open.
        Click(d.get(), "bSave");
        QCOMPARE(text, QStringLiteral("请填写代理服务器信息!"));
        QVERIFY(d->isVisible());
        Edit(d.get(), "eProxyHost")->setText(QStringLiteral("gate"));
        // Connecting also writes the site into the store: the result is mrConnect, the chosen id
        // is p's, and p's own proxy fields are stored.
        Click(d.get(), "bConnect");
        QCOMPARE(d->result(), TfrmSiteManager::mrConnect);
        const TFtpSiteInfo *p = m_sites->FindByName(QStringLiteral("p"), true);
        QCOMPARE(d->ChosenSiteId(), p->Tag.SiteId);
        QCOMPARE(p->Proxy.UseOwnProxy, 1);
        QCOMPARE(p->Proxy.ProxyType, 2);
        QCOMPARE(p->Proxy.ProxyHost, QStringLiteral("gate"));
    }

    void statistics()
    {
        TFtpSiteInfo &p = Add(QStringLiteral("p"), 0);
        p.UpFiles = 1234;
        p.UpBytes = 5000;
        p.UpSeconds = 2;
        p.Connects = 4;
        p.ConnectTries = 5;
        p.ConnectSeconds = 3725;
        p.LastConnect = 46000.5;
        const qint32 id = p.Tag.SiteId;
        auto d = Make();
        d->Tree()->setCurrentItem(Node(d.get(), QStringLiteral("p")));
        auto *transfer = Find<QTreeWidget>(d.get(), "lvTransfer");
        // The upload count uses the thousands separator, formatted by InsertThousands.
        QCOMPARE(transfer->topLevelItem(0)->text(1), InsertThousands(QStringLiteral("1234")));
        // 5000 bytes in 2 seconds is 2500 bytes a second, which shows as 2500 / 1024 = 2.44.
        QCOMPARE(transfer->topLevelItem(2)->text(1), QStringLiteral("2.44"));
        QCOMPARE(transfer->topLevelItem(2)->text(2), QStringLiteral("0.00"));
        QCOMPARE(Find<QLabel>(d.get(), "lStatConnection")->text(), QStringLiteral("4 / 5"));
        // 3725 seconds shows as 1:02:05 (3600 + 120 + 5).
        QCOMPARE(Find<QLabel>(d.get(), "lStatTime")->text(), QStringLiteral("1:02:05"));
        // Only the time part is checked, so the date format of the locale does not matter.
        QVERIFY(Find<QLabel>(d.get(), "lStatLast")->text().endsWith(QStringLiteral(" 12:00")));

        QString question;
        AnswerBox(QMessageBox::Yes, &question);
        // Answering Yes zeroes the connection figures. The last connection then shows "<不可用>".
        Click(d.get(), "bStatResetConnection");
        QCOMPARE(question, QStringLiteral("您是否要将该站点的连接统计数据全部归零?"));
        QCOMPARE(Find<QLabel>(d.get(), "lStatConnection")->text(), QStringLiteral("0 / 0"));
        QCOMPARE(Find<QLabel>(d.get(), "lStatTime")->text(), QStringLiteral("0:00:00"));
        QCOMPARE(Find<QLabel>(d.get(), "lStatLast")->text(), QStringLiteral("<不可用>"));

        // A transfer that ends while the window is open counts; the reset stays a reset.
        m_sites->FindById(id)->UpFiles = 1235;
        m_sites->FindById(id)->Connects = 6;
        Click(d.get(), "bSave");
        const TFtpSiteInfo *saved = m_sites->FindById(id);
        QVERIFY(saved);
        QCOMPARE(saved->UpFiles, 1235);
        QCOMPARE(saved->Connects, 0);
        QCOMPARE(saved->LastConnect, -1.0);
    }
};

QTEST_MAIN(TstSiteManagerWindow)
#include "tst_sitemanagerwindow.moc"
