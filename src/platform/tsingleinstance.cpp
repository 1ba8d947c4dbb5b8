/*
 * Keeps one instance per user and profile folder over a Qt local socket. Claim probes the name
 * first and listens only when nobody answers. A later instance uses Send to write one
 * newline-ended line and disconnect. Accept takes each new connection, reads whole lines and turns
 * "restore" and "open <url>" into signals.
 */
#include "tsingleinstance.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace {
const QByteArray kRestore = "restore\n";
const QByteArray kOpen = "open ";
}

QString TSingleInstance::ServerName(const QString &profileFolder)
{
    // USER, or else the home folder's name, keeps two users on one machine apart.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QDir::home().dirName();
    const QByteArray folder = QDir::cleanPath(QDir(profileFolder).absolutePath()).toUtf8();
    // The absolute, cleaned path is hashed so that different spellings of one folder give one
    // name; 16 hex digits of the SHA-1 keep the name short.
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("tarnel-%1-%2").arg(user, QString::fromLatin1(hash));
}

TSingleInstance::TSingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_name(serverName)
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Claim()
{
    if (m_server)
        return true;
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        // A server that accepts within 500 ms means another instance is alive, so this one is not
        // first.
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers: whatever socket file exists belongs to a dead instance.
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    // UserAccessOption limits the socket to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return true;
}

bool TSingleInstance::SendRestore(int timeoutMs)
{
    return Send(kRestore, timeoutMs);
}

bool TSingleInstance::SendOpen(const QString &url, int timeoutMs)
{
    // The exchange is line-based, so a URL with a line break would arrive as two lines.
    if (url.contains(u'\n') || url.contains(u'\r'))
        return false;
    return Send(kOpen + url.toUtf8() + '\n', timeoutMs);
}

bool TSingleInstance::Send(const QByteArray &line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line);
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once the sender disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line that arrives in pieces waits in the socket until its newline comes.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                if (line == kRestore)
                    emit RestoreRequested();
                else if (line.startsWith(kOpen) && line.endsWith('\n'))
                    emit OpenRequested(QString::fromUtf8(line.mid(kOpen.size()).chopped(1)));
            }
        });
    }
}
