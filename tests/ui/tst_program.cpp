// The tarnel program as a process: "/u" in any case ends at once, a second start in the
// same profile hands over to the running one and ends, passing on a URL to connect to, and
// the end of the desktop session closes the window as a quit does.
#include "tfakeftpserver.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtTest/QTest>

#include <csignal>

namespace {
void Prepare(QProcess &p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(TARNEL_BINARY));
}
}  // namespace

class TstProgram : public QObject {
    Q_OBJECT

private slots:
    void uEndsAtOnce_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("lower") << QStringLiteral("/u");
        QTest::newRow("upper") << QStringLiteral("/U");
    }

    void uEndsAtOnce()
    {
        QFETCH(QString, argument);
        TTempProfile profile;
        QProcess p;
        Prepare(p);
        p.setArguments({argument});
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(profile.FilePath(QStringLiteral("Tarnel.ini"))));  // no window was made
    }

    void secondInstanceEnds()
    {
        TTempProfile profile;
        QProcess first;
        Prepare(first);
        first.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(profile.FilePath(QStringLiteral("Tarnel.ini"))), 20000);

        QProcess second;
        Prepare(second);
        second.start();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // "tarnel ftp://..." while the window runs: the running window logs in there.
        TFakeFtpServer server;
        server.Script("USER", "331 password\r\n");
        server.Script("PASS", "530 not today\r\n");
        QProcess third;
        Prepare(third);
        third.setArguments({QStringLiteral("ftp://handed:over@127.0.0.1:%1/").arg(server.Port())});
        third.start();
        QVERIFY(third.waitForFinished(20000));
        QCOMPARE(third.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(server.Commands().contains("USER handed"), 20000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
    }

    // SIGTERM (the session's end) and SIGHUP quit normally: the log file gets its closing lines.
    void endOfSessionClosesTheLog_data()
    {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("SIGTERM") << false;
        QTest::newRow("SIGHUP") << true;
    }

    void endOfSessionClosesTheLog()
    {
        QFETCH(bool, hangUp);
        TTempProfile profile;
        const QString logs = profile.FilePath(QStringLiteral("logs"));
        {
            QSettings ini(profile.FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Options/LogEnabled"), 1);
            ini.setValue(QStringLiteral("Options/LogFolder"), logs);
            ini.setValue(QStringLiteral("Options/LogTimeStamp"), 0);
        }
        QProcess p;
        Prepare(p);
        p.start();
        QVERIFY(p.waitForStarted());
        const auto logText = [&logs] {
            const QStringList files = QDir(logs).entryList(QDir::Files);
            if (files.size() != 1)
                return QString();
            QFile f(logs + u'/' + files.first());
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logText().startsWith(QStringLiteral("连接开始。")), 20000);
        ::kill(pid_t(p.processId()), hangUp ? SIGHUP : SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(logText().endsWith(QStringLiteral("连接结束。\r\n%1\r\n").arg(QString(37, u'-'))), qPrintable(logText()));
    }
};

QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"
