// The remote pane's commands from the main window against a real server, driven by object
// names.
#include "ftpurl.h"
#include "programfolders.h"
#include "tfrmmain.h"
#include "tfrmsetattrib.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tpyftpdserver.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include <memory>

class TstRemotePane : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    TRecordingSoundPlayer m_sounds;

    static TVirtualFileListView *Remote(TfrmMain *w) { return Find<TVirtualFileListView>(w, "lvRemote"); }
    static int Row(TfrmMain *w, const QString &name)
    {
        for (int i = 0; i < Remote(w)->RowCount(); ++i)
            if (Remote(w)->Item(i)->Name == name)
                return i;
        return -1;
    }
    static void Select(TfrmMain *w, const QStringList &names)
    {
        QItemSelectionModel *selection = Remote(w)->selectionModel();
        selection->clearSelection();
        for (const QString &name : names)
            selection->select(Remote(w)->model()->index(Row(w, name), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    // Two of three files in a folder below the home folder get a new mode; ".." in the
    // selection and a cancelled window send nothing.
    void setAttributes()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        const QString folder = srv.Home() + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b 文件.txt"), QStringLiteral("c.txt")};
        const auto rw_r__r__ = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const QString &name : names) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.setPermissions(rw_r__r__ | QFile::ReadUser | QFile::WriteUser));
        }

        auto w = std::make_unique<TfrmMain>(*m_sites, m_sounds);
        w->show();
        QAction *setAttrib = Find<QAction>(w.get(), "acRemoteSetAttrib");
        QVERIFY(!setAttrib->isEnabled());
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://tester:secret@127.0.0.1:%1/sub").arg(srv.Port()), QString(), c));
        c.Passive = true;
        w->PostConnect(c);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("c.txt")) >= 0, 10000);
        QVERIFY(!setAttrib->isEnabled());
        Select(w.get(), {QStringLiteral("..")});
        QVERIFY(!setAttrib->isEnabled());
        Select(w.get(), {QStringLiteral(".."), names[0], names[1]});
        QVERIFY(setAttrib->isEnabled());

        WhenModal([](QWidget *m) {
            QVERIFY(qobject_cast<TfrmSetAttrib *>(m));
            Click(m, "Button2");
        });
        setAttrib->trigger();

        QString preset;
        WhenModal([&preset](QWidget *m) {
            QVERIFY(qobject_cast<TfrmSetAttrib *>(m));
            preset = Find<QLineEdit>(m, "eValue")->text();
            Find<QCheckBox>(m, "ck_O_E")->click();
            Find<QCheckBox>(m, "ck_G_W")->click();
            Click(m, "Button1");
        });
        setAttrib->trigger();
        QCOMPARE(preset, QStringLiteral("644"));

        const auto rwxrw_r__ = rw_r__r__ | QFile::ExeOwner | QFile::WriteGroup;
        auto mode = [&](const QString &name) {
            return QFile::permissions(folder + u'/' + name)
                & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        QTRY_COMPARE_WITH_TIMEOUT(mode(names[1]), rwxrw_r__, 10000);
        QCOMPARE(mode(names[0]), rwxrw_r__);
        QCOMPARE(mode(names[2]), rw_r__r__);
        // The listing is read again and shows the new permissions.
        QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->Item(Row(w.get(), names[0]))->Attributes,
                                  QStringLiteral("-rwxrw-r--"), 10000);
        const QString log = w->MessageLog()->toPlainText();
        const QRegularExpression sent(QStringLiteral("^\\S+\\s+SITE CHMOD "), QRegularExpression::MultilineOption);
        QCOMPARE(log.count(sent), 2);  // nothing for ".." nor for the cancelled window
        QVERIFY(log.contains(QStringLiteral("SITE CHMOD 764 /sub/a.txt")));
        QVERIFY(log.contains(QStringLiteral("SITE CHMOD 764 /sub/b 文件.txt")));
    }
};

QTEST_MAIN(TstRemotePane)
#include "tst_remotepane.moc"
