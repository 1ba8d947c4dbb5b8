// tarnel-cli get and put against a real vsftpd: resuming onto a target longer than the source,
// with and without --move, and a local disk that fills up during a download.
#include "clifixture.h"
#include "exitcodes.h"
#include "tfilesizelimit.h"
#include "ttlsservers.h"

#include <cstring>

class TestCliVsftpd : public QObject {
    Q_OBJECT

    TTempProfile m_profile;
    QTemporaryDir m_local;
    std::unique_ptr<TVsftpdServer> m_server;

    QString Remote(const char *name) const { return m_server->Home() + QLatin1Char('/') + S(name); }
    QString Local(const char *name) const { return m_local.filePath(S(name)); }
    // Not chrooted: paths on this vsftpd are the file system's.
    QString Url(const char *name) const
    {
        return QStringLiteral("ftp://anonymous@127.0.0.1:%1%2").arg(m_server->PortText(), Remote(name));
    }

    TRun Cli(const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNEL_PASSWORD"), QStringLiteral("tester@example.com"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_local.path());
        p.start(S(TARNEL_CLI_PATH), args);
        return Collect(p, 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.IsValid());
        m_server = std::make_unique<TVsftpdServer>();
        if (!m_server->IsRunning())
            QSKIP(qPrintable(m_server->SkipReason()));
    }

    // The target is replaced by the source, never reported done as it was; with --move the
    // source goes only after that.
    void resumeOntoLongerTarget_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mode");
        for (const char *command : {"get", "put"}) {
            for (const char *mode : {"--passive", "--active"}) {
                QTest::addRow("%s %s", command, mode) << S(command) << S(mode);
            }
        }
    }
    void resumeOntoLongerTarget()
    {
        QFETCH(QString, command);
        QFETCH(QString, mode);
        const bool upload = command == S("put");
        const QByteArray source = RandomBytes(upload ? 300 : 1000);
        const QByteArray target(upload ? 1000 : 3000, 'x');
        QVERIFY(WriteFile(upload ? Local("r.bin") : Remote("r.bin"), source));
        QVERIFY(WriteFile(upload ? Remote("r.bin") : Local("r.bin"), target));
        const QStringList where = upload ? QStringList{Local("r.bin"), Url("r.bin")} : QStringList{Url("r.bin"), Local("r.bin")};
        const TRun run = Cli(QStringList{command, S("--resume"), S("--move"), S("--binary"), mode} + where);
        QVERIFY2(run.ExitCode == ExitSuccess, run.Err.constData());
        QCOMPARE(ReadFile(upload ? Remote("r.bin") : Local("r.bin")), source);
        QVERIFY(!QFileInfo::exists(upload ? Local("r.bin") : Remote("r.bin")));
        QFile::remove(Local("r.bin"));
        QFile::remove(Remote("r.bin"));
    }

    // The local failure is the reason (exit 1, the system's text), not the 426 with which the
    // server answers the closed data connection; it is not tried again and the old file stays.
    void diskFull()
    {
        QVERIFY(WriteFile(Remote("big.bin"), RandomBytes(4 << 20)));
        QVERIFY(WriteFile(Local("big.bin"), "the old file"));
        const int before = int(m_server->ProtocolLog().count("\"RETR "));
        TRun run;
        {
            TFileSizeLimit full(256 * 1024);
            run = Cli({S("get"), S("--overwrite"), S("--binary"), S("--retries"), S("3"), S("--retry-delay"), S("0"),
                       Url("big.bin"), Local("big.bin")});
        }
        QVERIFY2(run.ExitCode == ExitFailure, run.Err.constData());
        QVERIFY2(run.Err.contains(std::strerror(EFBIG)), run.Err.constData());
        QVERIFY2(!run.Err.contains("426"), run.Err.constData());
        QCOMPARE(int(m_server->ProtocolLog().count("\"RETR ")) - before, 1);
        QCOMPARE(ReadFile(Local("big.bin")), QByteArray("the old file"));
        QFile::remove(Local("big.bin"));
    }

    // A download the server refuses leaves no empty file behind.
    void refusedDownload()
    {
        const TRun run = Cli({S("get"), S("--passive"), Url("none.bin"), Local("none.bin")});
        QCOMPARE(run.ExitCode, int(ExitTransfer));
        QVERIFY2(run.Err.contains("550"), run.Err.constData());
        QVERIFY(!QFileInfo::exists(Local("none.bin")));
    }
};

QTEST_GUILESS_MAIN(TestCliVsftpd)
#include "tst_clivsftpd.moc"
