/*
 * Starts tests/support/sftpd.py with python3 and learns everything about the server from the lines
 * it prints: "name=value" facts go into m_facts until a "ready" line. All accessors read those
 * facts, so an empty map after a failed start gives port 0 and IsRunning false. Rekey runs the
 * script again on the same folder with --rekey and merges the facts it prints. SignalSessions
 * walks /proc, starting from the pid in sshd.pid, to find the processes that serve connections.
 */
#include "tsftpserver.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
QString Script() { return QStringLiteral(TARNEL_SFTPD_SCRIPT); }

// The parent of a process, from /proc; 0 when it is gone.
qint64 ParentOf(qint64 pid)
{
    // A missing stat file means the process is gone, hence 0.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    // For "123 (a b) S 1 ...", the text after ") " splits into "S", "1", ..., so fields[1] is the
    // parent pid 1.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}
}  // namespace

TSftpServer::TSftpServer(const QStringList &arguments)
{
    // Checking before launching gives a clear reason, and m_facts stays empty.
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        m_error = QStringLiteral("/usr/sbin/sshd is missing (scripts/ensure-sshd.sh installs it)");
        return;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input stays an open pipe: when the test ends, however it ends, the server goes.
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{Script(), m_dir.path()} + arguments);
    // Facts read before a failure are dropped, so no accessor reports a half-started server.
    if (!ReadFacts(m_process, 30000))
        m_facts.clear();
}

bool TSftpServer::ReadFacts(QProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line == "ready")
                return true;
            // Lines without '=', or with '=' first, are ignored. A repeated name overwrites the
            // earlier value.
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                m_facts.insert(line.left(equals), QString::fromUtf8(line.mid(equals + 1)));
        }
        // qMax keeps the wait at least 1 ms as the deadline nears. The loop gives up when no data
        // came and the process has exited.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
            process.state() != QProcess::Running)
            break;
    }
    m_error = QStringLiteral("sftpd.py did not start: ") + QString::fromUtf8(process.readAllStandardError());
    return false;
}

TSftpServer::~TSftpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool TSftpServer::GiveToUser(const QString &path) const
{
    const QFileInfo home(Home());
    // The path takes the owner and group of the Home folder. The result is false when chown fails.
    return ::chown(QFile::encodeName(path).constData(), home.ownerId(), home.groupId()) == 0;
}

bool TSftpServer::PutFile(const QString &relative, const QByteArray &bytes) const
{
    const QString path = Home() + QLatin1Char('/') + relative;
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return false;
    // Each folder from the file's folder up to, but not including, Home is handed over. For
    // "a/b/f" that is Home/a/b, then Home/a.
    for (QString f = folder; f.startsWith(Home() + QLatin1Char('/')); f = QFileInfo(f).path())
        GiveToUser(f);
    QFile file(path);
    // A short write counts as failure, like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return GiveToUser(path);
}

bool TSftpServer::Rekey()
{
    QProcess rekey;
    // Facts from this run overwrite same-named entries, such as host_fingerprint. A failure sets
    // m_error but keeps the earlier facts.
    rekey.start(QStringLiteral("/usr/bin/python3"), {Script(), m_dir.path(), QStringLiteral("--rekey")});
    rekey.closeWriteChannel();
    const bool ready = ReadFacts(rekey, 30000);
    rekey.waitForFinished(5000);
    return ready;
}

int TSftpServer::SignalSessions(int signal) const
{
    QFile pidFile(m_dir.path() + QStringLiteral("/sshd.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // A missing pid file means no listener is known, and nothing is signalled.
    const qint64 listener = pidFile.readAll().trimmed().toLongLong();
    // The listener's children serve one connection each, with children of their own (the
    // session after privilege separation): all of them, deepest last found, get the signal.
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            parents.insert(pid, ParentOf(pid));
    }
    // The list grows while it is walked, so each child found is searched in turn for its own
    // children. Entry 0, the listener, is skipped when signalling.
    QList<qint64> serving{listener};
    for (qsizetype i = 0; i < serving.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == serving[i])
                serving.append(it.key());
    int signalled = 0;
    // Only kill calls that succeed are counted, so processes that are already gone are not.
    for (qsizetype i = 1; i < serving.size(); ++i)
        if (::kill(pid_t(serving[i]), signal) == 0)
            ++signalled;
    return signalled;
}
