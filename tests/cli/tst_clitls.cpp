// tarnel-cli over FTPS: ftps:// and --tls, --tls-trust right and wrong, the exit code and
// the message of a certificate nobody trusts, and implicit TLS against vsftpd.
#include "clifixture.h"
#include "exitcodes.h"
#include "ttlsservers.h"

// The profile, folder, certificates and server are made once in initTestCase and shared by every
// row of every slot.
class TestCliTls : public QObject {
    Q_OBJECT

    TTempProfile m_profile;
    // The CLI's working folder; get writes f.bin and v.bin here, and the certificates are made
    // here too.
    QTemporaryDir m_dir;
    TTestCertificate m_cert;
    // A second certificate, used only as a fingerprint that does not match the server's.
    TTestCertificate m_other;
    std::unique_ptr<TPyFtpdServer> m_server;
    // The same random content is served by both servers and compared after each successful get.
    const QByteArray m_bytes = RandomBytes(200000);

    TRun Cli(const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password comes by environment, not on the command line.
        env.insert(QStringLiteral("TARNEL_PASSWORD"), QString::fromUtf8(TPyFtpdServer::Password()));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        // These options come after the URL, so the CLI must accept options after positional
        // arguments.
        p.start(S(TARNEL_CLI_PATH), args + QStringList{S("--retries"), S("1"), S("--passive")});
        return Collect(p, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.IsValid());
        QVERIFY2(m_cert.Make(m_dir.path(), S("server")), qPrintable(m_cert.ErrorText));
        QVERIFY2(m_other.Make(m_dir.path(), S("other")), qPrintable(m_other.ErrorText));
        // The server is built from m_cert, so m_cert.Fingerprint is the one the client reports and
        // must trust.
        m_server = std::make_unique<TPyFtpdServer>(m_cert.PyFtpd(true));
        QVERIFY2(m_server->IsRunning(), qPrintable(m_server->ErrorText()));
        QVERIFY(WriteFile(m_server->Home() + S("/f.bin"), m_bytes));
    }

    // ls logs in with the browsing session, get with a queue worker: both refuse the same way.
    void trust_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        // Lower case without colons; for example, "AB:CD:…" becomes "abcd…". This checks that the
        // CLI accepts this form as well as the colon form used in the openssl row.
        const QString bare = m_cert.Fingerprint.toLower().remove(QLatin1Char(':'));
        const QStringList right{S("--tls-trust"), bare};
        const QStringList wrong{S("--tls-trust"), m_other.Fingerprint};
        QTest::newRow("get, untrusted") << S("get") << S("ftps") << QStringList() << int(ExitCertificate);
        QTest::newRow("ls, untrusted") << S("ls") << S("ftps") << QStringList() << int(ExitCertificate);
        QTest::newRow("get, wrong fingerprint") << S("get") << S("ftps") << wrong << int(ExitCertificate);
        QTest::newRow("get, right fingerprint") << S("get") << S("ftps") << right << int(ExitSuccess);
        QTest::newRow("ls, --tls, openssl's line")
            << S("ls") << S("ftp") << QStringList{S("--tls"), S("--tls-trust"), S("sha256 Fingerprint=") + m_cert.Fingerprint}
            << int(ExitSuccess);
        // "12:34" is too short to be a fingerprint, so the options are refused before any
        // connection is made.
        QTest::newRow("not a fingerprint") << S("get") << S("ftps") << QStringList{S("--tls-trust"), S("12:34")}
                                           << int(ExitUsage);
    }
    void trust()
    {
        QFETCH(QString, command);
        QFETCH(QString, scheme);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        // Clears the previous row's download, so the existence check reflects only this row.
        QFile::remove(m_dir.filePath(S("f.bin")));
        // For ls the path after the port is empty; for get it is /f.bin.
        const QString url = QStringLiteral("%1://tester@127.0.0.1:%2/%3").arg(scheme, m_server->PortText(),
                                                                            command == S("get") ? S("f.bin") : QString());
        const TRun run = Cli(QStringList{command} + options + QStringList{url});
        QVERIFY2(run.ExitCode == exitCode, (QByteArray::number(run.ExitCode) + ' ' + run.Err).constData());
        // The refusal must quote the server's fingerprint, in the colon form that --tls-trust
        // accepts.
        if (exitCode == ExitCertificate)
            QVERIFY2(QString::fromUtf8(run.Err).contains(m_cert.Fingerprint), run.Err.constData());
        if (command == S("get"))
            QCOMPARE(QFile::exists(m_dir.filePath(S("f.bin"))), exitCode == ExitSuccess);
        if (exitCode == ExitSuccess && command == S("get"))
            QCOMPARE(ReadFile(m_dir.filePath(S("f.bin"))), m_bytes);
        if (exitCode == ExitSuccess && command == S("ls"))
            QVERIFY2(run.Out.contains("f.bin"), run.Out.constData());
    }

    void implicitTlsToVsftpd()
    {
        TVsftpdServer server(m_cert, true);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.SkipReason()));
        QVERIFY(WriteFile(server.Home() + S("/v.bin"), m_bytes));
        QFile::remove(m_dir.filePath(S("v.bin")));
        // --implicit-tls starts TLS as soon as the connection opens, so AUTH TLS must never be
        // sent.
        const TRun run = Cli({S("get"), S("--implicit-tls"), S("--tls-trust"), m_cert.Fingerprint,
                              // Not chrooted: paths on this vsftpd are the file system's.
                              QStringLiteral("ftp://anonymous@127.0.0.1:%1%2/v.bin").arg(server.PortText(), server.Home())});
        QVERIFY2(run.ExitCode == ExitSuccess, run.Err.constData());
        QCOMPARE(ReadFile(m_dir.filePath(S("v.bin"))), m_bytes);
        // The quotes match the logged command and not the AUTH TLS entry that the FEAT reply
        // lists.
        QVERIFY(!server.ProtocolLog().contains("\"AUTH TLS\""));  // the command, not the FEAT line
    }
};

// Runs every private slot in order, initTestCase first, without a GUI application.
QTEST_GUILESS_MAIN(TestCliTls)
#include "tst_clitls.moc"
