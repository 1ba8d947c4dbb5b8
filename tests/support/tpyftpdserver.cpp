/*
 * Runs an FTP server for tests by writing an embedded pyftpdlib script into the object's temporary
 * folder and starting it with /usr/bin/python3, passing the home, port, limits, log paths, address
 * and TLS settings as positional arguments. The script prints the port it bound as its first line.
 * Launch stores that port in m_port, which is what IsRunning tests, or else keeps the server's
 * error output in m_error. The script appends each log-in name and each command line to files in
 * the same folder, which LogIns and Commands read back. Kill and Restart stop the process and
 * relaunch it at the previous port, and the destructor stops it for good.
 */
#include "tpyftpdserver.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>

namespace {
// The script's argv order must match the list Launch builds: home, port, connection limit, idle
// seconds, log-in log, address, command log, certificate, key, TLS flag. A port of 0 lets the
// system pick a free one, which the script then prints. An empty certificate argument selects the
// plain handler.
const char kScript[] = R"(import os, sys, threading
# The test holds our standard input open; when it ends, however it ends, the server goes too.
def watch_test():
    sys.stdin.buffer.read()
    os._exit(0)
threading.Thread(target=watch_test, daemon=True).start()
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
import logging
logging.basicConfig(level=logging.ERROR)
home, port, max_cons, idle, login_log, address = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
command_log, certfile, keyfile, tls_required = sys.argv[7], sys.argv[8], sys.argv[9], sys.argv[10] == '1'
auth = DummyAuthorizer()
auth.add_user('tester', 'secret', home, perm='elradfmwMT')
auth.add_anonymous(home, perm='elr')
Base = TLS_FTPHandler if certfile else FTPHandler
if certfile:
    Base.certfile, Base.keyfile = certfile, keyfile
    Base.tls_control_required = Base.tls_data_required = tls_required
class Handler(Base):
    def pre_process_command(self, line, cmd, arg):
        with open(command_log, 'a', errors='surrogateescape') as log:
            log.write(('PASS' if cmd == 'PASS' else line) + '\n')
        super().pre_process_command(line, cmd, arg)
    # Names go between the wire and the disk as bytes, UTF-8 or not.
    unicode_errors = 'surrogateescape'
    def push(self, s):
        super(FTPHandler, self).push(s.encode('utf8', 'surrogateescape'))
    def on_login(self, username):
        with open(login_log, 'a') as log:
            log.write(username + '\n')
Handler.authorizer = auth
Handler.banner = 'pyftpdlib ready'
if idle > 0:
    Handler.timeout = idle
server = FTPServer((address, port), Handler)
server.max_cons_per_ip = max_cons
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";
}  // namespace

TPyFtpdServer::TPyFtpdServer(const TPyFtpdOptions &options) : m_options(options)
{
    // The folder must exist before the script hands it to the authorizer as both users' home.
    QDir().mkpath(Home());
    const QString script = m_dir.path() + QStringLiteral("/server.py");
    QFile file(script);
    // If the script cannot be written, nothing is launched and m_port stays 0, so IsRunning is
    // false.
    if (!file.open(QIODevice::WriteOnly) || file.write(kScript) < 0) {
        m_error = QStringLiteral("cannot write ") + script;
        return;
    }
    file.close();
    Launch(0);
}

void TPyFtpdServer::Launch(quint16 port)
{
    const QString script = m_dir.path() + QStringLiteral("/server.py");
    // Keeping stderr apart means the first stdout line holds only the port number, and the error
    // output stays available for m_error.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList args{script, Home(), QString::number(port), QString::number(m_options.MaxConnectionsPerAddress),
                           QString::number(m_options.IdleTimeoutSeconds), LogInLog(), m_options.Address,
                           CommandLog(), m_options.CertFile, m_options.KeyFile,
                           m_options.TlsRequired ? QStringLiteral("1") : QStringLiteral("0")};
    // Standard input stays an open pipe, and the script's watcher thread exits the server once
    // that pipe reaches end of file.
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    QDeadlineTimer deadline(15000);
    // Waits up to 15 seconds for a whole line, and stops early when no data comes and the process
    // is no longer running, e.g. when the script fails on import.
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())) &&
            m_process.state() != QProcess::Running)
            break;
    }
    const QByteArray line = m_process.readLine().trimmed();
    bool ok = false;
    const int listening = line.toInt(&ok);
    // Anything other than a number from 1 to 65535, including an empty line after a timeout, means
    // the server never bound, and m_port is left as it was (0 for both callers).
    if (!ok || listening <= 0 || listening > 65535) {
        m_error = QStringLiteral("pyftpdlib did not start: ") +
                  QString::fromUtf8(m_process.readAllStandardError());
        return;
    }
    m_port = quint16(listening);
}

void TPyFtpdServer::Kill()
{
    // Kill leaves m_port unchanged, so IsRunning stays true until Restart sets it again.
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool TPyFtpdServer::Restart()
{
    // The old port is kept because Restart must bind to the same number so clients can reconnect.
    const quint16 port = m_port;
    if (m_process.state() != QProcess::NotRunning)
        Kill();
    m_port = 0;
    // The old listener's port may linger briefly in the kernel.
    for (int attempt = 0; attempt < 50 && m_port == 0; ++attempt) {
        Launch(port);
        if (m_port == 0)
            QThread::msleep(100);
    }
    // This is false if the server was never up: with port 0, Launch picks a fresh port, so the new
    // server may run while the result is false.
    return m_port == port;
}

TPyFtpdServer::~TPyFtpdServer()
{
    // The process first gets terminate for an orderly exit, and is killed only if it has not ended
    // after 3 seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString TPyFtpdServer::Home() const { return m_dir.path() + QStringLiteral("/home"); }

QString TPyFtpdServer::LogInLog() const { return m_dir.path() + QStringLiteral("/logins"); }

int TPyFtpdServer::LogIns() const
{
    QFile file(LogInLog());
    // Each successful log-in appends one line, so the newline count is the number of log-ins, and
    // a missing file counts as 0.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

QString TPyFtpdServer::CommandLog() const { return m_dir.path() + QStringLiteral("/commands"); }

QList<QByteArray> TPyFtpdServer::Commands() const
{
    QFile file(CommandLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log ends with a newline, so split leaves an empty last element, which removeAll drops
    // together with any blank lines.
    QList<QByteArray> commands = file.readAll().split('\n');
    commands.removeAll(QByteArray());
    return commands;
}
