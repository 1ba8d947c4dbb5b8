/*
 * Starts a private session bus and a keyring daemon on it, then confirms the Secret Service works
 * by storing a probe item with secret-tool and reading it back. Start runs these steps in order:
 * check the programs, write the bus configuration, start dbus-daemon and read its address, start
 * the keyring daemon with the unlock password on stdin, then probe. Any failure leaves its reason
 * in m_error. Every helper tool runs with ToolEnvironment, which points it at that bus and at XDG
 * and HOME folders inside the temporary folder. The constructor replaces the process's
 * DBUS_SESSION_BUS_ADDRESS only on success, and the destructor stops both processes and restores
 * the variable.
 */
#include "tsecretservice.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.secrets");

// Builds the skip message that names both the missing program and the package that provides it.
QString Missing(const QString &program, const char *package)
{
    return QStringLiteral("%1 not found: install the Debian package %2").arg(program, QLatin1String(package));
}

}  // namespace

TSecretService::TSecretService()
{
    // Whether the variable was set is kept apart from its value, so the destructor can tell an
    // unset variable from an empty one.
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_running = Start();
    // Only a running service changes the address. The destructor writes back the saved state
    // either way, which after a failed start is the value already there.
    if (m_running)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

TSecretService::~TSecretService()
{
    // The keyring daemon stops before the bus it is connected to. Each process gets 5 seconds
    // after terminate and is then killed.
    for (QProcess *p : {&m_daemon, &m_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    if (m_hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool TSecretService::Start()
{
    // All three programs are looked up on PATH before anything starts, so a missing one fails at
    // once with an install hint.
    for (const auto &[program, package] : {std::pair{"dbus-daemon", "dbus-daemon"},
                                           std::pair{"gnome-keyring-daemon", "gnome-keyring"},
                                           std::pair{"secret-tool", "libsecret-tools"}}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            m_error = Missing(QLatin1String(program), package);
            return false;
        }
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    QDir().mkpath(dir + QStringLiteral("/services"));
    QDir().mkpath(dir + QStringLiteral("/run"));
    // The run folder becomes the tools' XDG_RUNTIME_DIR, and it is made accessible to its owner
    // only.
    QFile::setPermissions(dir + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir + QStringLiteral("/data"));
    QFile config(dir + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config.fileName());
        return false;
    }
    // The bus listens on a socket inside the temporary folder, and its service folder stays empty.
    // The policy lets any connection own any name and send to any destination.
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:path=%1/bus</listen>\n"
                     "  <servicedir>%1/services</servicedir>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
                     .arg(dir)
                     .toUtf8());
    config.close();

    // --print-address=1 writes the bus address to stdout. --nofork keeps the daemon as this child,
    // so QProcess can stop it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    // This single 10 second deadline covers both the wait for the address and the probe loop
    // below.
    QDeadlineTimer deadline(10000);
    // The wait ends when a line arrives, the bus exits or time runs out. In the last two cases the
    // address is empty and the start fails.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromUtf8(m_bus.readAllStandardError()));
        return false;
    }

    m_daemon.setProcessEnvironment(ToolEnvironment());
    // --unlock reads the password from stdin, and --foreground keeps the daemon a child of this
    // process.
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: %1").arg(m_daemon.errorString());
        return false;
    }
    // Written at once: nothing runs this process's event loop while the probe waits.
    m_daemon.write(Password());
    m_daemon.waitForBytesWritten(5000);
    m_daemon.closeWriteChannel();

    // Up once an item can be stored and read back in the login keyring.
    const QStringList probe{QStringLiteral("tarnel-test"), QStringLiteral("probe")};
    QByteArray probeError;
    // Each round stores "up" under the probe attributes and looks it up again, retrying every 100
    // ms while the deadline lasts and the daemon runs. On success the probe item is cleared, so
    // tests start without it.
    while (!deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        QProcess store;
        store.setProcessEnvironment(ToolEnvironment());
        store.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("store"), QStringLiteral("--label=probe")} + probe);
        store.write("up");
        store.waitForBytesWritten(5000);
        store.closeWriteChannel();
        store.waitForFinished(5000);
        probeError = store.readAllStandardError();
        if (store.exitCode() == 0 && Lookup(probe) == "up") {
            Tool(QStringList{QStringLiteral("clear")} + probe);
            return true;
        }
        QThread::msleep(100);
    }
    // A short wait lets the output of a daemon that is exiting be collected for the message.
    m_daemon.waitForFinished(100);
    m_error = QStringLiteral("gnome-keyring-daemon did not serve the Secret Service on %1: %2 %3")
                  .arg(m_address, QString::fromUtf8(m_daemon.readAllStandardError()), QString::fromUtf8(probeError));
    return false;
}

QProcessEnvironment TSecretService::ToolEnvironment() const
{
    // Starts from the system environment, so PATH and the rest are kept, then points the tool at
    // the private bus and folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QByteArray TSecretService::Tool(const QStringList &args, int *exitCode) const
{
    QProcess p;
    p.setProcessEnvironment(ToolEnvironment());
    // "search" lists an item's attributes on the error channel.
    if (args.value(0) == QStringLiteral("search"))
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("secret-tool"), args);
    // Closing stdin at once means a command that reads a secret gets end of input instead of
    // waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QByteArray TSecretService::Lookup(const QStringList &attributes) const
{
    int exitCode = -1;
    const QByteArray secret = Tool(QStringList{QStringLiteral("lookup")} + attributes, &exitCode);
    // A nonzero exit, as when no item matches, gives a null array rather than whatever the tool
    // printed.
    return exitCode == 0 ? secret : QByteArray();
}

QByteArray TSecretService::Search(const QStringList &attributes) const
{
    return Tool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes);
}

bool TSecretService::Lock() const
{
    // secret-tool's own "lock" hangs in this libsecret version; the service's Lock does it.
    QProcess p;
    p.setProcessEnvironment(ToolEnvironment());
    p.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + kBusName,
             QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
             QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    // The result is false when dbus-send does not finish within 10 seconds, and otherwise follows
    // its exit code. The argument names the login collection.
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

int TSecretService::Prompts()
{
    // readAllStandardError consumes what it returns, so the output is accumulated in m_daemonLog
    // and the count covers everything seen so far.
    m_daemonLog += m_daemon.readAllStandardError();
    return int(m_daemonLog.count("couldn't create system prompt"));
}
