// Log-in methods, host keys against known_hosts and the trust store, and the connect time-out.
#include "sftptest.h"

#include "truststore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

using namespace sftptest;

// Each test connects to a local sshd, usually m_server, with the options and connection data given
// by TSftpTestSite. A few tests start their own server or helper process.
class TestSftpLogIn : public QObject, protected TSftpTestSite {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TSftpServer>();
        if (!m_server->IsRunning())
            QSKIP(qPrintable(m_server->ErrorText()));
    }
    void init() { m_log.clear(); }

    // An empty expected value means the log-in must fail, and LogInMethod must then report an
    // empty string.
    void logIn_data()
    {
        QTest::addColumn<QString>("method");  // how the row logs in
        QTest::addColumn<bool>("answer");     // false: the prompt or passphrase is cancelled
        QTest::addColumn<QString>("expected");
        QTest::newRow("key") << QStringLiteral("key") << true << QStringLiteral("publickey");
        QTest::newRow("encrypted key") << QStringLiteral("encrypted key") << true << QStringLiteral("publickey");
        QTest::newRow("encrypted key, cancelled") << QStringLiteral("encrypted key") << false << QStringLiteral("");
        QTest::newRow("password") << QStringLiteral("password") << true << QStringLiteral("password");
        QTest::newRow("keyboard-interactive") << QStringLiteral("kbdint") << true << QStringLiteral("keyboard-interactive");
        QTest::newRow("keyboard-interactive, cancelled") << QStringLiteral("kbdint") << false << QStringLiteral("");
    }
    void logIn()
    {
        QFETCH(QString, method);
        QFETCH(bool, answer);
        QFETCH(QString, expected);
        // Password and keyboard-interactive rows are skipped when the server has no password.
        const bool needsPassword = method == QLatin1String("password") || method == QLatin1String("kbdint");
        if (needsPassword && m_server->Password().isEmpty())
            QSKIP(qPrintable(m_server->PasswordReason()));
        TSftpOptions options = Options();
        // Rows other than the two key rows point at a missing local key file, so the log-in must
        // go by password or keyboard-interactive.
        options.KeyFile = method == QLatin1String("encrypted key") ? m_server->PassphraseKeyFile()
                                                                   : method == QLatin1String("key") ? m_server->KeyFile()
                                                                                                    : Local(QStringLiteral("no-key"));
        TSftpCallbacks callbacks = Logging();
        int asked = 0;
        const auto passphrase = [&](const QString &file, QString &passphrase) {
            ++asked;
            // QCOMPARE ends with a plain return, which cannot appear in this bool-returning
            // lambda. It is wrapped in a void lambda called on the spot.
            [&] { QCOMPARE(file, m_server->PassphraseKeyFile()); }();
            passphrase = m_server->KeyPassphrase();
            return answer;
        };
        const auto keyboard = [&](const QString &, const QString &, const QList<TSftpPrompt> &prompts, QStringList &answers) {
            ++asked;
            for (const TSftpPrompt &prompt : prompts)
                answers << (answer && !prompt.Echo ? m_server->Password() : QString());
            return answer;
        };
        if (method == QLatin1String("encrypted key"))
            callbacks.Passphrase = passphrase;
        if (method == QLatin1String("kbdint"))
            callbacks.KeyboardInteractive = keyboard;
        TSftpClient client;
        client.SetCallbacks(callbacks);
        // The password travels in the connection data only for the password row.
        const bool ok = client.Connect(Connection(method == QLatin1String("password") ? m_server->Password() : QString()), options);
        QCOMPARE(ok, !expected.isEmpty());
        QCOMPARE(client.LogInMethod(), expected);
        if (!ok)
            QCOMPARE(client.LastError().Fault, TSftpFault::LogIn);
        // Only the encrypted-key and keyboard-interactive rows ask anything, exactly once, whether
        // the answer is given or cancelled.
        QCOMPARE(asked, method == QLatin1String("key") || method == QLatin1String("password") ? 0 : 1);
        const QString log = m_log.join(QLatin1Char('\n'));
        QVERIFY(!log.contains(m_server->KeyPassphrase()));
        // Skipped for an empty password, because any log contains an empty string.
        if (!m_server->Password().isEmpty())
            QVERIFY(!log.contains(m_server->Password()));
        if (ok)
            QVERIFY(!client.HomePath().isEmpty());
    }

    // A server that wants a key and then the password: both are given in turn.
    void chainedLogIn_data()
    {
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("key, then password") << true;
        QTest::newRow("key alone") << false;
    }
    void chainedLogIn()
    {
        QFETCH(bool, withPassword);
        if (m_server->Password().isEmpty())
            QSKIP(qPrintable(m_server->PasswordReason()));
        // This server demands a key and then the password, so a key alone is not enough.
        TSftpServer server({QStringLiteral("--auth-methods"), QStringLiteral("publickey,password")});
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        TConnection connection = Connection(withPassword ? server.Password() : QString());
        connection.Port = server.PortText();
        TSftpOptions options = Options();
        options.KnownHostsFile = server.KnownHostsFile();
        options.KeyFile = server.KeyFile();
        TSftpClient client;
        client.SetCallbacks(Logging());
        QCOMPARE(client.Connect(connection, options), withPassword);
        if (withPassword) {
            // The reported method joins both steps with "+".
            QCOMPARE(client.LogInMethod(), QStringLiteral("publickey+password"));
            QVERIFY(!client.HomePath().isEmpty());
        } else {
            QCOMPARE(client.LastError().Fault, TSftpFault::LogIn);
        }
    }

    void agentLogIn()
    {
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/agent.sock");
        QProcess agent;
        // ssh-agent runs in the foreground (-D) and listens on a socket inside the temporary
        // folder (-a).
        agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket});
        QVERIFY(agent.waitForStarted());
        QTRY_VERIFY(QFileInfo::exists(socket));
        QProcess add;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
        add.setProcessEnvironment(env);
        // ssh-add reaches this agent through SSH_AUTH_SOCK in its own environment only.
        add.start(QStringLiteral("ssh-add"), {m_server->KeyFile()});
        QVERIFY(add.waitForFinished(30000) && add.exitCode() == 0);
        // The previous value is saved and restored before any check can return early, so later
        // tests see the environment they started with.
        const QByteArray before = qgetenv("SSH_AUTH_SOCK");
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));
        TSftpOptions options = Options();
        options.UseAgent = true;
        options.KeyFile = Local(QStringLiteral("no-key"));  // only the agent holds the key
        TSftpClient client;
        client.SetCallbacks(Logging());
        const bool ok = client.Connect(Connection(), options);
        before.isNull() ? qunsetenv("SSH_AUTH_SOCK") : qputenv("SSH_AUTH_SOCK", before);
        agent.kill();
        agent.waitForFinished();
        QVERIFY2(ok, qPrintable(client.LastError().Text));
        QCOMPARE(client.LogInMethod(), QStringLiteral("agent"));
    }

    void hostKey_data()
    {
        // knownHosts picks how the file is built: the server's own line, the same line hashed, a
        // host without the port, another key under the right host and port, or nothing.
        QTest::addColumn<QString>("knownHosts");  // what the known_hosts file holds
        QTest::addColumn<bool>("forRun");         // the fingerprint is trusted for the run
        // Holds a TSftpHostKeyAnswer as an int.
        QTest::addColumn<int>("answer");          // -1: no callback
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("changed");
        const int refuse = int(TSftpHostKeyAnswer::Refuse), once = int(TSftpHostKeyAnswer::AcceptOnce);
        QTest::newRow("plain [host]:port line") << QStringLiteral("plain") << false << refuse << true << false << false;
        QTest::newRow("hashed line") << QStringLiteral("hashed") << false << refuse << true << false << false;
        QTest::newRow("unknown, refused") << QStringLiteral("empty") << false << refuse << false << true << false;
        QTest::newRow("unknown, no callback") << QStringLiteral("empty") << false << -1 << false << false << false;
        QTest::newRow("unknown, accepted once") << QStringLiteral("empty") << false << once << true << true << false;
        // A line without the [host]:port form does not vouch for this port, so the client asks.
        // The row then refuses.
        QTest::newRow("line without the port") << QStringLiteral("no port") << false << refuse << false << true << false;
        QTest::newRow("another key listed") << QStringLiteral("other key") << false << refuse << false << true << true;
        QTest::newRow("another key, accepted") << QStringLiteral("other key") << false << once << true << true << true;
        // With no callback at all, the fingerprint trusted for the run is enough.
        QTest::newRow("trusted for the run") << QStringLiteral("empty") << true << -1 << true << false << false;
    }
    void hostKey()
    {
        QFETCH(QString, knownHosts);
        QFETCH(bool, forRun);
        QFETCH(int, answer);
        QFETCH(bool, connects);
        QFETCH(bool, asked);
        QFETCH(bool, changed);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/known_hosts");
        // The host field is cut off at its first space, so keyPart keeps only the key type and
        // blob.
        const QByteArray line = ReadAll(m_server->KnownHostsFile());  // "[127.0.0.1]:port type blob"
        const QByteArray keyPart = line.mid(line.indexOf(' ') + 1).trimmed();
        QByteArray content;
        if (knownHosts == QLatin1String("plain") || knownHosts == QLatin1String("hashed"))
            content = line;
        else if (knownHosts == QLatin1String("no port"))
            content = "127.0.0.1 " + keyPart + '\n';
        else if (knownHosts == QLatin1String("other key"))
            content = "[127.0.0.1]:" + m_server->PortText().toLatin1() + ' ' + OtherHostKeyLine(dir.path()) + '\n';
        QVERIFY(WriteAll(file, content));
        if (knownHosts == QLatin1String("hashed")) {
            QProcess hash;
            // ssh-keygen -H replaces the host names in the file with hashes. Hashed OpenSSH lines
            // start with "|1|".
            hash.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-H"), QStringLiteral("-f"), file});
            QVERIFY(hash.waitForFinished(30000) && hash.exitCode() == 0);
            QVERIFY(ReadAll(file).startsWith("|1|"));
        }
        TSftpOptions options = Options();
        options.KnownHostsFile = file;
        if (forRun)
            options.HostKeysForRun << m_server->HostFingerprint();
        TSftpCallbacks callbacks = Logging();
        QList<TSftpHostKey> questions;
        // A negative answer leaves the HostKey callback unset.
        if (answer >= 0)
            callbacks.HostKey = [&](const TSftpHostKey &key) {
                questions << key;
                return TSftpHostKeyAnswer(answer);
            };
        TSftpClient client;
        client.SetCallbacks(callbacks);
        QCOMPARE(client.Connect(Connection(), options), connects);
        // The fingerprint is reported even when the key is refused.
        QCOMPARE(client.HostKeyFingerprint(), m_server->HostFingerprint());
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(questions[0].Fingerprint, m_server->HostFingerprint());
            QCOMPARE(questions[0].KeyType, QStringLiteral("ssh-ed25519"));
            QCOMPARE(questions[0].Port, m_server->Port());
            QCOMPARE(questions[0].Changed, changed);
        }
        if (!connects) {
            QCOMPARE(client.LastError().Fault, TSftpFault::HostKey);
            // The error text carries 改变 exactly in the rows where a different key was listed.
            QCOMPARE(client.LastError().Text.contains(QStringLiteral("改变")), changed);
        }
    }

    // Accepted into the trust store, then trusted without a question; a new host key is
    // asked about as changed and refused unless accepted.
    void trustStoreAndRekey()
    {
        TSftpServer server;  // its own: the key changes
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir dir;
        const QString storeFile = dir.path() + QStringLiteral("/TrustedCerts.txt");
        const QString emptyKnownHosts = dir.path() + QStringLiteral("/known_hosts");
        // With an empty known_hosts file, only the trust store can vouch for the key.
        QVERIFY(WriteAll(emptyKnownHosts, {}));
        TConnection connection = Connection();
        connection.Port = server.PortText();
        connection.UserName = server.User();
        QList<TSftpHostKey> questions;
        TSftpHostKeyAnswer answer = TSftpHostKeyAnswer::AcceptAndStore;
        TSftpCallbacks callbacks = Logging();
        callbacks.HostKey = [&](const TSftpHostKey &key) {
            questions << key;
            return answer;
        };
        // Each call loads a fresh store from the file, so a connection sees what the previous
        // connections stored.
        const auto connect = [&] {
            TTrustStore store(storeFile);
            store.Load();
            TSftpOptions options;
            options.KeyFile = server.KeyFile();
            options.KnownHostsFile = emptyKnownHosts;
            options.UseAgent = false;
            options.TrustStore = &store;
            TSftpClient client;
            client.SetCallbacks(callbacks);
            const bool ok = client.Connect(connection, options);
            if (!ok)
                m_log << client.LastError().Text;
            return std::make_pair(ok, client.LastError().Fault);
        };
        // The first connection asks once and stores the accepted key.
        QCOMPARE(connect().first, true);
        QCOMPARE(questions.size(), 1);
        const QString line = QString::fromLatin1(ReadAll(storeFile)).trimmed();
        QVERIFY2(line.startsWith(QStringLiteral("ssh:127.0.0.1:") + server.PortText() + QLatin1Char(' ')), qPrintable(line));
        TTrustStore store(storeFile);
        store.Load();  // the line reads as any other; FTPS on the same port finds nothing
        QCOMPARE(store.Check(QStringLiteral("127.0.0.1"), server.Port(), line.section(QLatin1Char(' '), 1)), TTrustStore::tvUnknown);

        QCOMPARE(connect().first, true);
        QCOMPARE(questions.size(), 1);  // trusted now

        // The server now shows a new key, so the stored line no longer matches it.
        QVERIFY(server.Rekey());
        answer = TSftpHostKeyAnswer::Refuse;
        const auto refused = connect();
        QCOMPARE(refused.first, false);
        QCOMPARE(refused.second, TSftpFault::HostKey);
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions.back().Changed);
        QCOMPARE(questions.back().Fingerprint, server.HostFingerprint());
        // Failed connections add their error text to m_log, and the refusal must carry 警告.
        QVERIFY(m_log.join(QLatin1Char('\n')).contains(QStringLiteral("警告")));
        answer = TSftpHostKeyAnswer::AcceptAndStore;
        // The first of these two connections asks and stores the new key; the second is trusted
        // without a question, so the count ends at 3.
        QCOMPARE(connect().first, true);
        QCOMPARE(connect().first, true);
        QCOMPARE(questions.size(), 3);
    }

    // The time-out measures the server's silence, not the caller's: a slow answer to a question
    // or a long pause of the speed limit keeps the connection.
    void slowCallerIsNotTimedOut()
    {
        QVERIFY(m_server->PutFile(QStringLiteral("slow.txt"), "slow"));
        QTemporaryDir dir;
        const QString knownHosts = dir.path() + QStringLiteral("/known_hosts");
        // An empty known_hosts file forces the host-key question, and the passphrase key forces
        // the passphrase question.
        QVERIFY(WriteAll(knownHosts, {}));
        TSftpOptions options = Options();
        options.KnownHostsFile = knownHosts;
        options.KeyFile = m_server->PassphraseKeyFile();
        // Each callback and the throttle below sleep 2500 ms, well past this 1000 ms time-out, yet
        // the connection must survive.
        options.TimeoutMs = 1000;
        TSftpCallbacks callbacks = Logging();
        callbacks.HostKey = [](const TSftpHostKey &) {
            QThread::msleep(2500);
            return TSftpHostKeyAnswer::AcceptOnce;
        };
        callbacks.Passphrase = [&](const QString &, QString &passphrase) {
            QThread::msleep(2500);
            passphrase = m_server->KeyPassphrase();
            return true;
        };
        TSftpClient client;
        client.SetCallbacks(callbacks);
        QVERIFY2(client.Connect(Connection(), options), qPrintable(client.LastError().Text));
        TSftpTransferHooks hooks;
        hooks.Throttle = [](qint64) { QThread::msleep(2500); };
        const QString local = dir.path() + QStringLiteral("/slow.txt");
        QVERIFY2(client.Download(QFile::encodeName(m_server->Home() + QStringLiteral("/slow.txt")), local, 0, hooks),
                 qPrintable(client.LastError().Text));
        QCOMPARE(ReadAll(local), QByteArray("slow"));
    }

    // A server that accepts the connection and never speaks: the time-out ends the wait.
    void silentServer()
    {
        QProcess listener;  // a socket that accepts and says nothing
        // The script prints its port, accepts one connection and then sleeps for 60 seconds
        // without sending anything.
        listener.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QStringLiteral("import socket,sys,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\n"
                                                             "s.listen()\nprint(s.getsockname()[1],flush=True)\n"
                                                             "c=s.accept()\ntime.sleep(60)")});
        // Waits until the script has printed its port.
        QVERIFY(listener.waitForReadyRead(10000));
        TConnection connection = Connection();
        connection.Port = QString::fromLatin1(listener.readLine().trimmed());
        TSftpOptions options = Options();
        options.TimeoutMs = 1500;
        TSftpClient client;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!client.Connect(connection, options));
        QCOMPARE(client.LastError().Fault, TSftpFault::Connection);
        // With a 1500 ms time-out, the attempt must end well within 8000 ms.
        QVERIFY(timer.elapsed() < 8000);
        listener.kill();
        listener.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSftpLogIn)
#include "tst_sftplogin.moc"
