/*
 * Exercises TSftpClient against a local SFTP server that initTestCase starts once, covering each
 * way to log in, host-key checks and the trust store, listings, transfers, file operations, and
 * how errors, aborts, dropped links and time-outs are reported. Tests that must kill, stop or
 * rekey a server start their own TSftpServer so the shared one stays usable. Each test connects
 * its own client through the Connection, Options and Logging helpers, then checks the outcome
 * against the server's home folder directly on disk. init empties m_log before every row, so log
 * checks see only that row's lines.
 */
#include "sftpclient.h"

#include "daycount.h"
#include "rawnames.h"
#include "truststore.h"
#include "tsftpserver.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {
constexpr qint64 kBig = 8 * 1024 * 1024;

// Unreadable files give the text "<missing>" instead of empty bytes, so a missing file does not
// compare equal to an expected empty result.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates first and succeeds only if every byte was written; an empty array gives an existing
// empty file, which trustStoreAndRekey uses for its known_hosts.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The same seed always gives the same bytes, so the rows built in transfer_data from
// RandomBytes(kBig, 7) hold the same prefix as m_big from initTestCase.
QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A one-line key file of the host key kind that sftpd.py uses, for a "changed" known_hosts entry.
QByteArray OtherHostKeyLine(const QString &dir)
{
    // An empty -N argument makes a key with no passphrase, and -q keeps ssh-keygen quiet.
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-f"), dir + QStringLiteral("/other")});
    keygen.waitForFinished(30000);
    // Keeps the first two space-separated fields of the .pub line, the key type and blob, and
    // drops the trailing comment.
    return ReadAll(dir + QStringLiteral("/other.pub")).split(' ').mid(0, 2).join(' ');
}
}  // namespace

class TestSftp : public QObject {
    Q_OBJECT

    std::unique_ptr<TSftpServer> m_server;
    // Holds every local file the tests write; each test names its own file through Local.
    QTemporaryDir m_local;
    // Filled by the Log callback from Logging and emptied by init before each row.
    QStringList m_log;
    // Eight MiB of seeded random bytes, stored as big.bin on the shared server and used as the
    // reference content in the transfer tests.
    QByteArray m_big;

    // Reaches the shared server over loopback; with the default empty password only key-based or
    // agent log-ins can succeed.
    TConnection Connection(const QString &password = {}) const
    {
        TConnection c;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = m_server->PortText();
        c.UserName = m_server->User();
        c.Password = password;
        return c;
    }
    // Tests copy this and change single fields, for example the key file, the known_hosts file or
    // the time-out.
    TSftpOptions Options() const
    {
        TSftpOptions o;
        o.KeyFile = m_server->KeyFile();
        o.KnownHostsFile = m_server->KnownHostsFile();
        o.UseAgent = false;
        o.TimeoutMs = 10000;
        return o;
    }
    // The lambda captures this, so the callbacks must not be used after the test object is gone.
    TSftpCallbacks Logging()
    {
        TSftpCallbacks callbacks;
        callbacks.Log = [this](const QString &line) { m_log << line; };
        return callbacks;
    }
    // QVERIFY2 returns only from this helper on failure, so the calling test keeps running after a
    // failed connect and fails at its next check.
    void ConnectByKey(TSftpClient &client)
    {
        client.SetCallbacks(Logging());
        QVERIFY2(client.Connect(Connection(), Options()), qPrintable(client.LastError().Text));
    }
    // Client paths are byte arrays, so the absolute path under the server's home is encoded with
    // the local 8-bit encoding.
    QByteArray Remote(const QString &relative) const { return QFile::encodeName(m_server->Home() + QLatin1Char('/') + relative); }
    QString Local(const QString &name) const { return m_local.path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        // If the server cannot start, QSKIP in initTestCase skips the whole test case, not just
        // one function.
        m_server = std::make_unique<TSftpServer>();
        if (!m_server->IsRunning())
            QSKIP(qPrintable(m_server->ErrorText()));
        // Seed 7 must match the seed in transfer_data so its prefixes agree with this content.
        m_big = RandomBytes(kBig, 7);
        QVERIFY(m_server->PutFile(QStringLiteral("big.bin"), m_big));
    }
    void init() { m_log.clear(); }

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
        // Password and keyboard-interactive rows need the server's password; when it has none they
        // are skipped with the reason it reports.
        const bool needsPassword = method == QLatin1String("password") || method == QLatin1String("kbdint");
        if (needsPassword && m_server->Password().isEmpty())
            QSKIP(qPrintable(m_server->PasswordReason()));
        TSftpOptions options = Options();
        // Rows that do not use a key point at a file that does not exist, so only the method under
        // test can succeed.
        options.KeyFile = method == QLatin1String("encrypted key") ? m_server->PassphraseKeyFile()
                                                                   : method == QLatin1String("key") ? m_server->KeyFile()
                                                                                                    : Local(QStringLiteral("no-key"));
        TSftpCallbacks callbacks = Logging();
        int asked = 0;
        // Counts each question so the test can check that only encrypted-key and
        // keyboard-interactive rows ask exactly once; returning answer false cancels.
        const auto passphrase = [&](const QString &file, QString &passphrase) {
            ++asked;
            // QCOMPARE returns from the enclosing function when it fails, so it is wrapped in an
            // immediately called void lambda to fit inside this lambda, which returns a bool.
            [&] { QCOMPARE(file, m_server->PassphraseKeyFile()); }();
            passphrase = m_server->KeyPassphrase();
            return answer;
        };
        // Hidden prompts receive the password and echoed ones an empty string; in cancelled rows
        // every answer is empty and the callback returns false.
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
        // Only the password row sends a password; the keyboard-interactive row must get its
        // password through the callback.
        const bool ok = client.Connect(Connection(method == QLatin1String("password") ? m_server->Password() : QString()), options);
        // An empty expected method marks a row that must fail, and such a row must also report no
        // log-in method.
        QCOMPARE(ok, !expected.isEmpty());
        QCOMPARE(client.LogInMethod(), expected);
        if (!ok)
            QCOMPARE(client.LastError().Fault, TSftpFault::LogIn);
        QCOMPARE(asked, method == QLatin1String("key") || method == QLatin1String("password") ? 0 : 1);
        const QString log = m_log.join(QLatin1Char('\n'));
        // Neither secret may appear in any log line; the password check is skipped when it is
        // empty, since every text contains an empty string.
        QVERIFY(!log.contains(m_server->KeyPassphrase()));
        if (!m_server->Password().isEmpty())
            QVERIFY(!log.contains(m_server->Password()));
        if (ok)
            QVERIFY(!client.HomePath().isEmpty());
    }

    void agentLogIn()
    {
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/agent.sock");
        QProcess agent;
        // -D keeps the agent in the foreground so it stays a child of this QProcess, and -a places
        // its socket in the temporary folder.
        agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket});
        QVERIFY(agent.waitForStarted());
        // Retries until the agent has created its socket, because ssh-add fails if it is not there
        // yet.
        QTRY_VERIFY(QFileInfo::exists(socket));
        QProcess add;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
        add.setProcessEnvironment(env);
        add.start(QStringLiteral("ssh-add"), {m_server->KeyFile()});
        QVERIFY(add.waitForFinished(30000) && add.exitCode() == 0);
        const QByteArray before = qgetenv("SSH_AUTH_SOCK");
        // The client finds the agent through this process's environment, so the variable is set
        // only around Connect.
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));
        TSftpOptions options = Options();
        options.UseAgent = true;
        options.KeyFile = Local(QStringLiteral("no-key"));  // only the agent holds the key
        TSftpClient client;
        client.SetCallbacks(Logging());
        const bool ok = client.Connect(Connection(), options);
        // The old value is restored and the agent stopped before ok is checked, so a failed check
        // leaves neither the variable nor the agent behind.
        before.isNull() ? qunsetenv("SSH_AUTH_SOCK") : qputenv("SSH_AUTH_SOCK", before);
        agent.kill();
        agent.waitForFinished();
        QVERIFY2(ok, qPrintable(client.LastError().Text));
        QCOMPARE(client.LogInMethod(), QStringLiteral("agent"));
    }

    void hostKey_data()
    {
        QTest::addColumn<QString>("knownHosts");  // what the known_hosts file holds
        QTest::addColumn<bool>("forRun");         // the fingerprint is trusted for the run
        QTest::addColumn<int>("answer");          // -1: no callback
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("changed");
        // Row meanings, for example: "another key listed" has the right [host]:port with a
        // different key, so the callback is asked with Changed set and, on Refuse, the connect
        // fails.
        const int refuse = int(TSftpHostKeyAnswer::Refuse), once = int(TSftpHostKeyAnswer::AcceptOnce);
        QTest::newRow("plain [host]:port line") << QStringLiteral("plain") << false << refuse << true << false << false;
        QTest::newRow("hashed line") << QStringLiteral("hashed") << false << refuse << true << false << false;
        QTest::newRow("unknown, refused") << QStringLiteral("empty") << false << refuse << false << true << false;
        QTest::newRow("unknown, no callback") << QStringLiteral("empty") << false << -1 << false << false << false;
        QTest::newRow("unknown, accepted once") << QStringLiteral("empty") << false << once << true << true << false;
        QTest::newRow("line without the port") << QStringLiteral("no port") << false << refuse << false << true << false;
        QTest::newRow("another key listed") << QStringLiteral("other key") << false << refuse << false << true << true;
        QTest::newRow("another key, accepted") << QStringLiteral("other key") << false << once << true << true << true;
        // No callback is set here, so the connect succeeds only because the fingerprint is in
        // HostKeysForRun.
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
        const QByteArray line = ReadAll(m_server->KnownHostsFile());  // "[127.0.0.1]:port type blob"
        // Drops the host field, leaving "type blob", so a line for another host form can be built
        // around the same key.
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
            // -H rewrites the file in place with its host names hashed; the |1| prefix confirms
            // the rewrite happened before the client reads it.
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
        // With answer -1 no HostKey callback is set, so an unknown key is refused without any
        // question.
        if (answer >= 0)
            callbacks.HostKey = [&](const TSftpHostKey &key) {
                questions << key;
                return TSftpHostKeyAnswer(answer);
            };
        TSftpClient client;
        client.SetCallbacks(callbacks);
        QCOMPARE(client.Connect(Connection(), options), connects);
        // The client reports the server's fingerprint even when the connect is refused.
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
            // The error text contains this exact word only when the refused key was a changed one.
            QCOMPARE(client.LastError().Text.contains(QStringLiteral("改变")), changed);
        }
    }

    // Accepted into the trust store, then trusted without a question; a new host key is
    // asked about as changed and refused unless accepted.
    void trustStoreAndRekey()
    {
        // The existing comment's reason: Rekey below replaces this server's host key, which would
        // break the shared server for other tests.
        TSftpServer server;  // its own: the key changes
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir dir;
        const QString storeFile = dir.path() + QStringLiteral("/TrustedCerts.txt");
        const QString emptyKnownHosts = dir.path() + QStringLiteral("/known_hosts");
        // The known_hosts file stays empty, so any trust on later connects can come only from the
        // trust store.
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
        // Each call loads the store file again, so a key stored by one connect is seen by the
        // next; refusals also add their error text to m_log.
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
        // The first connect asks once and, with AcceptAndStore, writes one line to the store file.
        QCOMPARE(connect().first, true);
        QCOMPARE(questions.size(), 1);
        const QString line = QString::fromLatin1(ReadAll(storeFile)).trimmed();
        QVERIFY2(line.startsWith(QStringLiteral("ssh:127.0.0.1:") + server.PortText() + QLatin1Char(' ')), qPrintable(line));
        TTrustStore store(storeFile);
        store.Load();  // the line reads as any other; FTPS on the same port finds nothing
        // Checks the stored line's key part, everything after the first space, against host and
        // port through the TTrustStore API.
        QCOMPARE(store.Check(QStringLiteral("127.0.0.1"), server.Port(), line.section(QLatin1Char(' '), 1)), TTrustStore::tvUnknown);

        QCOMPARE(connect().first, true);
        QCOMPARE(questions.size(), 1);  // trusted now

        // After the server's key changes, the stored entry no longer matches, so the next connect
        // must ask again with Changed set.
        QVERIFY(server.Rekey());
        answer = TSftpHostKeyAnswer::Refuse;
        const auto refused = connect();
        QCOMPARE(refused.first, false);
        QCOMPARE(refused.second, TSftpFault::HostKey);
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions.back().Changed);
        QCOMPARE(questions.back().Fingerprint, server.HostFingerprint());
        // The refused connect's error text, added to m_log by connect, must contain this warning
        // word.
        QVERIFY(m_log.join(QLatin1Char('\n')).contains(QStringLiteral("警告")));
        answer = TSftpHostKeyAnswer::AcceptAndStore;
        QCOMPARE(connect().first, true);
        QCOMPARE(connect().first, true);
        // Three questions after two more connects shows that the first stored the new key and the
        // second trusted it without asking.
        QCOMPARE(questions.size(), 3);
    }

    void listing()
    {
        QVERIFY(m_server->PutFile(QStringLiteral("list/file.txt"), "12345"));
        QVERIFY(m_server->PutFile(QStringLiteral("list/folder/inner"), "x"));
        const QString folder = m_server->Home() + QStringLiteral("/list");
        // The byte 0xE9 alone is not valid UTF-8, so the listing must carry names as raw bytes
        // rather than decoded text.
        const QByteArray rawName = QByteArray("caf\xe9.txt");  // Latin-1: no UTF-8
        const TRawCleanup cleanup{QFile::encodeName(folder)};
        QVERIFY(MakeRawFile(QFile::encodeName(folder) + '/' + rawName, "abc"));
        // A relative link to file.txt in the same folder; Stat below reads it both followed and as
        // a link.
        QVERIFY(QFile::link(QStringLiteral("file.txt"), folder + QStringLiteral("/link")));
        // Sets mode 0644, which the listing must show as "-rw-r--r--".
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/file.txt"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const qint64 when = 1700000000;  // 2023-11-14 22:13:20 UTC
        const utimbuf times{time_t(when), time_t(when)};
        QCOMPARE(::utime(QFile::encodeName(folder + QStringLiteral("/file.txt")).constData(), &times), 0);

        TSftpClient client;
        ConnectByKey(client);
        TListing listing;
        QVERIFY2(client.List(QFile::encodeName(folder), listing), qPrintable(client.LastError().Text));
        QCOMPARE(listing.Format, TListingFormat::Mlsd);
        // Four entries: file.txt, folder, link and the raw-named file; inner sits one level down
        // and does not count.
        QCOMPARE(listing.Entries.size(), size_t(4));
        const auto find = [&](const QByteArray &name) {
            for (const TFtpDirInfo &info : listing.Entries)
                if (info.Name == name)
                    return info;
            // A missing name returns an empty TFtpDirInfo, so the Name comparison in the loop
            // fails for it.
            return TFtpDirInfo();
        };
        struct TRow {
            QByteArray Name;
            bool IsDir, IsLink;
            char Type;
        };
        for (const TRow &row : {TRow{"file.txt", false, false, '-'}, TRow{"folder", true, false, 'd'},
                                TRow{"link", true, true, 'l'}, TRow{rawName, false, false, '-'}}) {
            const TFtpDirInfo info = find(row.Name);
            QCOMPARE(info.Name, row.Name);
            QCOMPARE(info.IsDir, row.IsDir);
            QCOMPARE(info.IsLink, row.IsLink);
            QCOMPARE(info.Attributes.left(1), QByteArray(1, row.Type));
            QVERIFY(!info.Owner.isEmpty());
            QVERIFY(info.ModTime > 0);
        }
        const TFtpDirInfo file = find("file.txt");
        QCOMPARE(file.Size, qint64(5));
        QCOMPARE(file.Attributes, QByteArray("-rw-r--r--"));
        // The listing's time is compared after the same conversion to local days, not as raw
        // seconds.
        QCOMPARE(SecondsOfDays(file.ModTime), SecondsOfDays(LocalDaysFromUtc(when)));
        QCOMPARE(find(rawName).Size, qint64(3));

        TFtpDirInfo followed, link;
        // Following the link yields file.txt's facts under the name "link"; not following it
        // yields the link itself.
        QVERIFY(client.Stat(QFile::encodeName(folder) + "/link", followed, true));
        QVERIFY(client.Stat(QFile::encodeName(folder) + "/link", link, false));
        QCOMPARE(followed.Name, QByteArray("link"));
        QVERIFY(!followed.IsLink && !followed.IsDir);
        QCOMPARE(followed.Size, qint64(5));
        QVERIFY(link.IsLink);

        TListing missing;
        QVERIFY(!client.List(QFile::encodeName(folder) + "/nothing", missing));
        QCOMPARE(client.LastError().Fault, TSftpFault::Remote);
        // A missing folder is a remote fault with the server's status code, and the session stays
        // connected.
        QCOMPARE(client.LastError().Status, 2u);  // SSH_FX_NO_SUCH_FILE
        QVERIFY(client.IsConnected());
    }

    void transfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("mode");           // TUploadMode for uploads
        QTest::addColumn<QByteArray>("before");  // the target before the transfer; "-" for none
        QTest::addColumn<qint64>("offset");
        const int replace = int(TSftpClient::TUploadMode::Replace), resume = int(TSftpClient::TUploadMode::Resume),
                  append = int(TSftpClient::TUploadMode::Append);
        // 4194304 + 12345 = 4206649, an offset that is not on a power-of-two boundary.
        const qint64 middle = kBig / 2 + 12345;
        const QByteArray big = RandomBytes(kBig, 7);
        QTest::newRow("download") << false << replace << QByteArray("-") << qint64(0);
        QTest::newRow("download over a longer file") << false << replace << QByteArray(kBig + 100, 'x') << qint64(0);
        // The local file holds the correct first 4206649 bytes followed by junk; resuming from
        // there must leave exactly m_big, so the stale tail is cut off.
        QTest::newRow("download resumed") << false << resume << (big.left(middle) + "stale tail") << middle;
        QTest::newRow("upload") << true << replace << QByteArray("-") << qint64(0);
        QTest::newRow("upload over a longer file") << true << replace << QByteArray(kBig + 100, 'x') << qint64(0);
        QTest::newRow("upload resumed") << true << resume << (big.left(middle) + "stale tail") << middle;
        QTest::newRow("upload appended") << true << append << QByteArray("head of the remote file\n") << qint64(0);
        // Expected content is "head" + m_big.mid(4206649): 4 + 4181959 = 4181963 bytes.
        QTest::newRow("upload appended from an offset") << true << append << QByteArray("head") << middle;
    }
    void transfer()
    {
        QFETCH(bool, upload);
        QFETCH(int, mode);
        QFETCH(QByteArray, before);
        QFETCH(qint64, offset);
        // Builds a file name per row from its tag, for example "download resumed" becomes
        // "tdownloadresumed.bin", so rows never share a file.
        const QString name = QStringLiteral("t%1.bin").arg(QString::fromLatin1(QTest::currentDataTag())).remove(QLatin1Char(' '));
        const QString local = Local(name);
        const QString remote = m_server->Home() + QLatin1Char('/') + name;
        // Removes both sides first so rows marked "-" really start with no target.
        QFile::remove(local);
        QFile::remove(remote);
        if (upload) {
            QVERIFY(WriteAll(local, m_big));
            if (before != "-")
                QVERIFY(m_server->PutFile(name, before));
        } else {
            QVERIFY(m_server->PutFile(name, m_big));
            if (before != "-")
                QVERIFY(WriteAll(local, before));
        }
        TSftpClient client;
        ConnectByKey(client);
        qint64 last = 0;
        int calls = 0;
        TSftpTransferHooks hooks;
        // Returns true only while the reported total is the full 8 MiB, and keeps the last done
        // value.
        hooks.Progress = [&](qint64 done, qint64 total) {
            ++calls;
            last = done;
            return total == kBig;
        };
        const bool ok = upload ? client.Upload(local, QFile::encodeName(remote), TSftpClient::TUploadMode(mode), offset, hooks)
                               : client.Download(QFile::encodeName(remote), local, offset, hooks);
        QVERIFY2(ok, qPrintable(client.LastError().Text));
        // Download rows never use Append, so their expected result is always the whole of m_big.
        const QByteArray expected = mode == int(TSftpClient::TUploadMode::Append) ? before + m_big.mid(offset) : m_big;
        const QByteArray result = ReadAll(upload ? remote : local);
        QCOMPARE(result.size(), expected.size());
        QVERIFY(result == expected);
        // Resumed and offset rows send fewer bytes, yet the final done must reach kBig, so done
        // counts positions in the whole file rather than bytes sent.
        QCOMPARE(last, kBig);
        QVERIFY(calls > 10);
    }

    void fileOperations()
    {
        TSftpClient client;
        ConnectByKey(client);
        const QString home = m_server->Home();
        QVERIFY(m_server->PutFile(QStringLiteral("ops/file"), "data"));
        // The server runs on this machine, so every step is checked directly on its folder on
        // disk.
        QVERIFY(client.MakeDir(Remote(QStringLiteral("ops/made")), 0750));
        QVERIFY(QFileInfo(home + QStringLiteral("/ops/made")).isDir());
        QVERIFY(client.Rename(Remote(QStringLiteral("ops/made")), Remote(QStringLiteral("ops/renamed"))));
        QVERIFY(QFileInfo(home + QStringLiteral("/ops/renamed")).isDir());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/made")));
        QVERIFY(client.Chmod(Remote(QStringLiteral("ops/file")), 0640));
        struct stat facts {};
        QCOMPARE(::stat(QFile::encodeName(home + QStringLiteral("/ops/file")).constData(), &facts), 0);
        // Masks out the file-type bits, keeping permission, setuid, setgid and sticky bits.
        QCOMPARE(facts.st_mode & 07777, 0640u);
        QVERIFY(client.SetModTime(Remote(QStringLiteral("ops/file")), 1600000000));
        QCOMPARE(QFileInfo(home + QStringLiteral("/ops/file")).lastModified().toSecsSinceEpoch(), 1600000000);
        QVERIFY(client.Remove(Remote(QStringLiteral("ops/file"))));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/file")));
        QVERIFY(client.RemoveDir(Remote(QStringLiteral("ops/renamed"))));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/renamed")));
    }

    void failedOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<uint>("status");  // SSH_FX_*
        QTest::newRow("remove a missing file") << QStringLiteral("remove") << 2u;
        QTest::newRow("remove a folder with files") << QStringLiteral("rmdir") << 4u;
        QTest::newRow("make a folder that exists") << QStringLiteral("mkdir") << 11u;  // FILE_ALREADY_EXISTS
        QTest::newRow("rename a missing file") << QStringLiteral("rename") << 2u;
        QTest::newRow("download a missing file") << QStringLiteral("download") << 2u;
        QTest::newRow("upload into a missing folder") << QStringLiteral("upload") << 2u;
    }
    void failedOperations()
    {
        QFETCH(QString, operation);
        QFETCH(uint, status);
        // Every row sets up the same files; writing them again leaves them unchanged, so a row
        // does not depend on earlier rows.
        QVERIFY(m_server->PutFile(QStringLiteral("full/file"), "x"));
        QVERIFY(WriteAll(Local(QStringLiteral("up")), "x"));
        TSftpClient client;
        ConnectByKey(client);
        const QByteArray missing = Remote(QStringLiteral("missing"));
        bool ok = true;
        if (operation == QLatin1String("remove"))
            ok = client.Remove(missing);
        else if (operation == QLatin1String("rmdir"))
            ok = client.RemoveDir(Remote(QStringLiteral("full")));
        else if (operation == QLatin1String("mkdir"))
            ok = client.MakeDir(Remote(QStringLiteral("full")));
        else if (operation == QLatin1String("rename"))
            ok = client.Rename(missing, Remote(QStringLiteral("other")));
        else if (operation == QLatin1String("download"))
            ok = client.Download(missing, Local(QStringLiteral("down")));
        else
            ok = client.Upload(Local(QStringLiteral("up")), missing + "/file");
        QVERIFY(!ok);
        QCOMPARE(client.LastError().Fault, TSftpFault::Remote);
        QCOMPARE(client.LastError().Status, status);
        QVERIFY(!client.LastError().Text.isEmpty());
        QVERIFY(client.IsConnected());
        // A failed remote operation must not end the session: the client stays connected and keeps
        // its home path.
        QVERIFY(!client.HomePath().isEmpty());  // the session goes on
    }

    void localFault()
    {
        TSftpClient client;
        ConnectByKey(client);
        // A local folder that does not exist is a local fault even though the remote file is fine.
        QVERIFY(!client.Download(Remote(QStringLiteral("big.bin")), Local(QStringLiteral("no/such/folder/file"))));
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        QVERIFY(!client.Upload(Local(QStringLiteral("no-such-file")), Remote(QStringLiteral("x"))));
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        QVERIFY(WriteAll(Local(QStringLiteral("short")), "12345"));
        // The offset 6 is past the end of the five-byte local file, so resuming there fails.
        QVERIFY(!client.Download(Remote(QStringLiteral("big.bin")), Local(QStringLiteral("short")), 6));  // past its end
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        // The failed resume leaves the local file exactly as it was.
        QCOMPARE(ReadAll(Local(QStringLiteral("short"))), QByteArray("12345"));
        QVERIFY(client.IsConnected());
    }

    // Abort() from another thread ends a running transfer within moments; the connection stays usable.
    void abortMidTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void abortMidTransfer()
    {
        QFETCH(bool, upload);
        const QString local = Local(QStringLiteral("abort.bin"));
        const QByteArray remote = Remote(QStringLiteral("abort.bin"));
        // For downloads this pre-filled file is the target; a partial shorter than kBig below
        // shows the download truncated it rather than writing over it.
        QVERIFY(WriteAll(local, m_big));
        TSftpClient client;
        ConnectByKey(client);
        std::atomic<qint64> progress{0};
        TSftpTransferHooks hooks;
        hooks.Progress = [&](qint64 done, qint64) {
            progress = done;
            return true;
        };
        // Each Throttle call sleeps 5 ms, so the 8 MiB transfer takes long enough for the abort to
        // land midway.
        hooks.Throttle = [](qint64) { QThread::msleep(5); };  // slow enough to be caught in the middle
        QElapsedTimer sinceAbort;
        std::atomic<bool> aborted{false};
        std::thread aborter([&] {
            // Waits until 1 MiB (kBig / 8) has gone through before aborting, and starts the timer
            // just before Abort so the 2 s limit measures only the reaction.
            while (progress < kBig / 8)
                QThread::msleep(1);
            sinceAbort.start();
            client.Abort();
            aborted = true;
        });
        const bool ok = upload ? client.Upload(local, remote, TSftpClient::TUploadMode::Replace, 0, hooks)
                               : client.Download(Remote(QStringLiteral("big.bin")), local, 0, hooks);
        // Joined before any check, so sinceAbort is written only by the aborter thread before main
        // reads it.
        aborter.join();
        QVERIFY(!ok);
        QCOMPARE(client.LastError().Fault, TSftpFault::Aborted);
        QVERIFY(sinceAbort.elapsed() < 2000);
        QVERIFY(progress < kBig);
        const QByteArray partial = ReadAll(upload ? QFile::decodeName(remote) : local);
        QVERIFY(partial.size() < kBig);
        // Whatever was written before the abort must be a correct prefix of the full content.
        QVERIFY(m_big.startsWith(partial));
        QVERIFY(client.IsConnected());
        // A new transfer on the same client succeeds, so an abort affects only the transfer that
        // was running.
        QVERIFY(client.Download(Remote(QStringLiteral("big.bin")), local));  // the abort is spent
        QVERIFY(ReadAll(local) == m_big);
    }

    // A connection that drops (the server's session killed) or goes silent (stopped) mid-download
    // ends with a connection fault and the partial file, which a new connection resumes.
    void droppedMidDownload_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("silent") << int(SIGSTOP);
    }
    void droppedMidDownload()
    {
        QFETCH(int, signal);
        // The existing comment's reason: SignalSessions kills or stops this server's sessions,
        // which would break the shared server.
        TSftpServer server;  // its own: its sessions are killed
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QVERIFY(server.PutFile(QStringLiteral("big.bin"), m_big));
        const QString local = Local(QStringLiteral("dropped.bin"));
        TConnection connection = Connection();
        connection.Port = server.PortText();
        connection.UserName = server.User();
        TSftpOptions options;
        options.KeyFile = server.KeyFile();
        options.KnownHostsFile = server.KnownHostsFile();
        options.UseAgent = false;
        // A short time-out lets the client notice the stopped session well within the 20 s limit
        // below.
        options.TimeoutMs = 2000;
        const QByteArray remote = QFile::encodeName(server.Home() + QStringLiteral("/big.bin"));
        TSftpClient client;
        client.SetCallbacks(Logging());
        QVERIFY(client.Connect(connection, options));
        bool signalled = false;
        TSftpTransferHooks hooks;
        hooks.Progress = [&](qint64 done, qint64) {
            // Signals once, after 2 MiB (kBig / 4); signalled turns true only if at least one
            // session received the signal.
            if (!signalled && done >= kBig / 4)
                signalled = server.SignalSessions(signal) > 0;
            return true;
        };
        hooks.Throttle = [](qint64) { QThread::msleep(2); };
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!client.Download(remote, local, 0, hooks));
        QVERIFY(signalled);
        QCOMPARE(client.LastError().Fault, TSftpFault::Connection);
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!client.IsConnected());
        if (signal == SIGSTOP)
            server.SignalSessions(SIGKILL);
        const QByteArray partial = ReadAll(local);
        QVERIFY(partial.size() >= kBig / 4 && partial.size() < kBig);
        QVERIFY(m_big.startsWith(partial));

        TSftpClient again;
        again.SetCallbacks(Logging());
        QVERIFY(again.Connect(connection, options));
        // A new client resumes at the partial file's size and must end with exactly m_big.
        QVERIFY2(again.Download(remote, local, partial.size()), qPrintable(again.LastError().Text));
        QVERIFY(ReadAll(local) == m_big);
    }

    // A server that accepts the connection and never speaks: the time-out ends the wait.
    void silentServer()
    {
        QProcess listener;  // a socket that accepts and says nothing
        // The script binds to port 0 so the system picks a free port, prints it, accepts one
        // connection and then sleeps without sending anything.
        listener.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QStringLiteral("import socket,sys,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\n"
                                                             "s.listen()\nprint(s.getsockname()[1],flush=True)\n"
                                                             "c=s.accept()\ntime.sleep(60)")});
        // Waits for the port number line before connecting.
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
        // With a 1.5 s time-out the failure must come well within 8 s, so a missing time-out would
        // make this check fail.
        QVERIFY(timer.elapsed() < 8000);
        listener.kill();
        listener.waitForFinished();
    }
};

// A test runner without a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestSftp)
#include "tst_sftp.moc"
