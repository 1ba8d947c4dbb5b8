#include "tfakeftpserver.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

// One control connection with its data connection; lives on the server's thread.
class TFakeFtpSession : public QObject {
public:
    // The socket becomes the session's child, so it goes with the session; a disconnect deletes
    // the session later rather than inside the signal.
    TFakeFtpSession(TFakeFtpServer *owner, QTcpSocket *ctrl) : m_owner(owner), m_ctrl(ctrl)
    {
        m_ctrl->setParent(this);
        connect(m_ctrl, &QTcpSocket::readyRead, this, [this] { ReadCommands(); });
        connect(m_ctrl, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        // The greeting settings are copied under the lock so that the socket write happens without
        // holding the mutex.
        QByteArray greeting;
        bool close;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            greeting = m_owner->m_greeting;
            close = m_owner->m_greetingClose;
        }
        m_ctrl->write(greeting);
        // The greeting is written first; disconnectFromHost waits for pending writes before
        // closing.
        if (close)
            m_ctrl->disconnectFromHost();
    }

private:
    void ReadCommands()
    {
        // Every raw byte, partial lines included, is recorded before splitting, so Received shows
        // exactly what the client sent.
        const QByteArray bytes = m_ctrl->readAll();
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_received += bytes;
        }
        // m_in keeps an unfinished line across readyRead calls; only LF-terminated lines are
        // handled, with one trailing CR removed, so "USER u\r\n" and "USER u\n" both give "USER
        // u".
        m_in += bytes;
        qsizetype lf;
        while ((lf = m_in.indexOf('\n')) >= 0) {
            QByteArray line = m_in.left(lf);
            m_in.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            Handle(line);
            // A reply may have closed the control connection (CloseAfter); buffered lines after it
            // are then dropped unanswered.
            if (m_ctrl->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void Handle(const QByteArray &line)
    {
        // The verb only selects the built-in PASV and PORT handling, e.g. "pasv" becomes "PASV";
        // script lookup in Take uses the whole line.
        const QByteArray verb = line.split(' ').first().toUpper();
        bool scripted = false;
        TFakeReply reply;
        bool refuse;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_commands.append(line);
            // Recording the command and consuming its reply happen under one lock.
            reply = m_owner->Take(line, &scripted);
            refuse = m_owner->m_refuseData;
        }
        if (!scripted && verb == "PASV") {
            StartPassive(refuse);
            return;
        }
        if (!scripted && verb == "PORT") {
            // mid(5) skips "PORT " and leaves the comma list.
            RememberPort(line.mid(5));
            return;
        }
        if (!scripted) {
            m_ctrl->write("502 not scripted\r\n");
            return;
        }
        // While data is refused, a transfer reply's Text is never written.
        if (reply.Data != TFakeReply::NoData && refuse) {
            // Passive: still waiting for a connection that cannot come. Active: give up.
            if (m_activeHost.isEmpty())
                return;
            m_ctrl->write("425 no data connection\r\n");
            return;
        }
        // A delayed reply returns here, so it neither closes the control connection nor opens a
        // data connection.
        if (reply.LineDelayMs > 0) {
            Drip(reply.Text, reply.LineDelayMs);
            return;
        }
        m_ctrl->write(reply.Text);
        if (reply.CloseAfter) {
            m_ctrl->disconnectFromHost();
            return;
        }
        // The final reply waits in m_transfer; OpenData then accepts or makes the data connection.
        if (reply.Data != TFakeReply::NoData) {
            m_transfer = reply;
            OpenData();
        }
    }

    // Each piece keeps its LF and is scheduled i * delayMs later, so the first goes out at once.
    // Example: "220-a\r\n220 b\r\n" with 50 sends "220-a\r\n" at 0 ms and "220 b\r\n" at 50 ms;
    // text without a final LF still sends its last piece.
    void Drip(const QByteArray &text, int delayMs)
    {
        int i = 0;
        for (qsizetype start = 0; start < text.size(); ++i) {
            qsizetype end = text.indexOf('\n', start);
            end = end < 0 ? text.size() : end + 1;
            const QByteArray line = text.mid(start, end - start);
            QTimer::singleShot(delayMs * i, this, [this, line] { m_ctrl->write(line); });
            start = end;
        }
    }

    // A new PASV replaces any earlier listener and takes a free loopback port, split into high and
    // low byte: port 50000 is sent as 195,80 (195 * 256 + 80).
    void StartPassive(bool refuse)
    {
        delete m_listener;
        m_listener = new QTcpServer(this);
        m_listener->listen(QHostAddress::LocalHost, 0);
        const quint16 port = m_listener->serverPort();
        QByteArray address;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            address = m_owner->m_pasvAddress;
        }
        m_ctrl->write("227 Entering Passive Mode (" + address + ',' + QByteArray::number(port / 256) + ',' +
                      QByteArray::number(port % 256) + ").\r\n");
        // With refusal the listener dies right after the 227, so the client's connect to that port
        // fails; clearing m_activeHost puts the session back in passive mode.
        if (refuse) {
            delete m_listener;
            m_listener = nullptr;
        }
        m_activeHost.clear();
    }

    void RememberPort(const QByteArray &operand)
    {
        const QList<QByteArray> parts = operand.trimmed().split(',');
        if (parts.size() != 6) {
            m_ctrl->write("501 bad PORT\r\n");
            return;
        }
        m_activeHost = parts[0] + '.' + parts[1] + '.' + parts[2] + '.' + parts[3];
        m_activePort = quint16(parts[4].toInt() * 256 + parts[5].toInt());
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_activePort = m_activePort;
        }
        // Without a listener, OpenData connects out to the remembered host instead of accepting.
        delete m_listener;
        m_listener = nullptr;
        m_ctrl->write("200 PORT ok\r\n");
    }

    void OpenData()
    {
        // In passive mode the client may already have connected before the transfer command, so a
        // pending connection is used at once; otherwise the first later one is adopted, as the
        // !m_data check ignores any more.
        if (m_listener) {
            if (m_listener->hasPendingConnections()) {
                Adopt(m_listener->nextPendingConnection());
                return;
            }
            connect(m_listener, &QTcpServer::newConnection, this, [this] {
                if (m_listener && !m_data)
                    Adopt(m_listener->nextPendingConnection());
            });
            return;
        }
        // Neither PASV nor PORT has set up a data channel.
        if (m_activeHost.isEmpty()) {
            m_ctrl->write("425 no data port\r\n");
            return;
        }
        auto *socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [this, socket] { Adopt(socket); });
        socket->connectToHost(QHostAddress(QString::fromLatin1(m_activeHost)), m_activePort);
    }

    void Adopt(QTcpSocket *socket)
    {
        // The listener is dropped with deleteLater because Adopt may run inside its newConnection
        // signal.
        m_data = socket;
        m_data->setParent(this);
        if (m_listener) {
            m_listener->close();
            m_listener->deleteLater();
            m_listener = nullptr;
        }
        connect(m_data, &QTcpSocket::disconnected, this, [this] { DataClosed(); });
        // An upload accumulates until the client closes; with CloseDataAfter >= 0 the socket is
        // aborted on the first read that reaches it, e.g. a limit of 1000 can leave m_upload
        // holding more than 1000 bytes.
        if (m_transfer.Data == TFakeReply::ReceiveData) {
            m_upload.clear();
            connect(m_data, &QTcpSocket::readyRead, this, [this] {
                m_upload += m_data->readAll();
                if (m_transfer.CloseDataAfter >= 0 && m_upload.size() >= m_transfer.CloseDataAfter)
                    m_data->abort();
            });
            return;
        }
        const QByteArray &payload = m_transfer.Payload;
        switch (m_transfer.Order) {
        case TFakeReply::FinalBeforeData:
            m_ctrl->write(m_transfer.Final);
            m_ctrl->flush();
            SendAndClose(payload);
            break;
        // Example with 11 payload bytes: 5 go out, after 30 ms the final reply, after another 30
        // ms the remaining 6.
        case TFakeReply::FinalDuringData: {
            const qsizetype half = payload.size() / 2;
            m_data->write(payload.left(half));
            m_data->flush();
            QTimer::singleShot(30, this, [this, half] {
                m_ctrl->write(m_transfer.Final);
                m_ctrl->flush();
                QTimer::singleShot(30, this, [this, half] { SendAndClose(m_transfer.Payload.mid(half)); });
            });
            break;
        }
        // FinalAfterClose and FinalNever send only the payload here; DataClosed sends the final
        // reply for FinalAfterClose, and FinalNever never sends it.
        default:
            SendAndClose(payload);
            break;
        }
    }

    void SendAndClose(const QByteArray &bytes)
    {
        // The data connection may already be gone when a delayed call arrives.
        if (!m_data)
            return;
        m_data->write(bytes);
        // With HoldDataOpen the client must close first, which is when DataClosed runs.
        if (!m_transfer.HoldDataOpen)
            m_data->disconnectFromHost();
    }

    // Each upload overwrites Uploaded; its final reply follows the close whatever Order says, and
    // the reset leaves the next command with no transfer pending.
    void DataClosed()
    {
        if (m_transfer.Data == TFakeReply::ReceiveData) {
            m_upload += m_data->readAll();
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_uploaded = m_upload;
        }
        if (m_transfer.Order == TFakeReply::FinalAfterClose || m_transfer.Data == TFakeReply::ReceiveData)
            m_ctrl->write(m_transfer.Final);
        m_data->deleteLater();
        m_data = nullptr;
        m_transfer = TFakeReply();
    }

    TFakeFtpServer *m_owner;
    QTcpSocket *m_ctrl;
    QByteArray m_in;
    QTcpServer *m_listener = nullptr;
    // Empty means passive mode or no data mode chosen yet.
    QByteArray m_activeHost;
    quint16 m_activePort = 0;
    QTcpSocket *m_data = nullptr;
    TFakeReply m_transfer;
    QByteArray m_upload;
};

// Lives on the server thread; each new connection is counted and given a session parented to the
// core, so deleting the core deletes every session.
class TFakeFtpCore : public QObject {
public:
    explicit TFakeFtpCore(TFakeFtpServer *owner) : m_owner(owner), m_server(this)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                {
                    QMutexLocker lock(&m_owner->m_mutex);
                    ++m_owner->m_connections;
                }
                auto *session = new TFakeFtpSession(m_owner, socket);
                session->setParent(this);
            }
        });
    }
    quint16 Listen()
    {
        // Port 0 lets the system choose; serverPort gives 0 if listening failed.
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }

private:
    TFakeFtpServer *m_owner;
    QTcpServer m_server;
};

TFakeFtpServer::TFakeFtpServer()
{
    m_thread.setObjectName(QStringLiteral("fake ftp server"));
    m_thread.start();
    // The core is made on the caller's thread, then moved; the blocking call runs Listen on the
    // server thread and waits, so m_port is set before the constructor returns.
    m_core = new TFakeFtpCore(this);
    m_core->moveToThread(&m_thread);
    QMetaObject::invokeMethod(m_core, [this] { m_port = m_core->Listen(); }, Qt::BlockingQueuedConnection);
}

TFakeFtpServer::~TFakeFtpServer()
{
    // The core and its sockets are deleted on the thread they belong to before that thread stops.
    QMetaObject::invokeMethod(m_core, [this] { delete m_core; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TFakeFtpServer::SetGreeting(const QByteArray &text, bool closeAfter)
{
    QMutexLocker lock(&m_mutex);
    m_greeting = text;
    m_greetingClose = closeAfter;
}

// The verb in upper case, the argument as given.
static QByteArray ScriptKey(const QByteArray &command)
{
    const qsizetype space = command.indexOf(' ');
    return space < 0 ? command.toUpper() : command.left(space).toUpper() + command.mid(space);
}

void TFakeFtpServer::Script(const QByteArray &command, const TFakeReply &reply)
{
    QMutexLocker lock(&m_mutex);
    // Replies for one key queue in the order scripted.
    m_script[ScriptKey(command)].append(reply);
}

void TFakeFtpServer::SetRefuseData(bool refuse)
{
    QMutexLocker lock(&m_mutex);
    m_refuseData = refuse;
}

void TFakeFtpServer::SetPasvAddress(const QByteArray &commaAddress)
{
    QMutexLocker lock(&m_mutex);
    m_pasvAddress = commaAddress;
}

// A whole-line key wins; otherwise, or when its list is empty, the verb alone is tried. Callers
// hold m_mutex.
TFakeReply TFakeFtpServer::Take(const QByteArray &line, bool *scripted)
{
    auto it = m_script.find(ScriptKey(line));
    if (it == m_script.end() || it->isEmpty())
        it = m_script.find(ScriptKey(line.split(' ').first()));
    *scripted = it != m_script.end() && !it->isEmpty();
    if (!*scripted)
        return {};
    // Example: USER scripted with A then B; the first USER takes and removes A, every later USER
    // gets B.
    return it->size() > 1 ? it->takeFirst() : it->first();
}

// These getters copy under the lock, so the test thread can call them while sessions run.
QList<QByteArray> TFakeFtpServer::Commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

QByteArray TFakeFtpServer::Received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QByteArray TFakeFtpServer::Uploaded() const
{
    QMutexLocker lock(&m_mutex);
    return m_uploaded;
}

int TFakeFtpServer::ConnectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

quint16 TFakeFtpServer::ActivePort() const
{
    QMutexLocker lock(&m_mutex);
    return m_activePort;
}
