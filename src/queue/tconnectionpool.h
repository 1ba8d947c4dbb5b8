#pragma once
#include "ftpfeatures.h"
#include "tconnection.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSslSocket;

// An encrypted control connection between two engines: its socket, with the TLS session,
// belongs to no thread meanwhile. Closed by whoever drops the last reference, unless taken.
class TPooledTls {
public:
    TPooledTls(QSslSocket *socket, bool dataProtected) : DataProtected(dataProtected), m_socket(socket) {}
    ~TPooledTls();
    TPooledTls(const TPooledTls &) = delete;
    TPooledTls &operator=(const TPooledTls &) = delete;
    QSslSocket *Take() { return std::exchange(m_socket, nullptr); }

    const bool DataProtected;  // PBSZ and PROT were accepted on it

private:
    QSslSocket *m_socket;
};

// A logged-in control connection between two queue items, and what is known of it.
struct TIdleConnection {
    qintptr Descriptor = -1;  // for TLS the socket's own, to look at; Tls owns it
    std::shared_ptr<TPooledTls> Tls;
    char Type = 0;         // the transfer type set last; 0 when not known
    TFtpFeatures Features; // what the server announced after the log-in
    quint8 DatesRefused = 0;  // the commands that set a file's time which the server refused
    qint64 Since = 0;      // put aside at this reading of the pool's clock (ms)
    qint64 IdleMs = 0;     // how long it lay idle, set when it is taken
};

// The queue workers' logged-in control connections, shared by the workers' threads and the
// thread manager. It counts the live connections of every log-in, in use or idle, so that a
// worker refused by a server that limits connections can wait for one of its own.
class TConnectionPool {
public:
    TConnectionPool();
    ~TConnectionPool();  // closes the idle connections

    TConnectionPool(const TConnectionPool &) = delete;
    TConnectionPool &operator=(const TConnectionPool &) = delete;

    // A connection idle this long is checked with NOOP before it serves again; a shorter
    // idle one only by a look at its socket.
    qint64 NoopAfterMs = 1000;

    // An idle connection of this log-in, the one put aside last. Connections the server has
    // closed meanwhile, or that hold an unasked reply (a 421 before a close), are closed.
    std::optional<TIdleConnection> Take(const TConnection &connection);
    // A connection taken or opened before goes idle; it stays live.
    void Put(const TConnection &connection, TIdleConnection idle);
    void Opened(const TConnection &connection);
    // Opened, when the live connections of every log-in stay within `most` (0: no limit).
    bool TryOpen(const TConnection &connection, int most);
    void Closed(const TConnection &connection);
    int Live(const TConnection &connection) const;
    int IdleCount() const;

    // Waits until a connection of this log-in is put aside and takes it; nothing when none
    // is live any more or `abort` is set and WakeAll called.
    std::optional<TIdleConnection> WaitForIdle(const TConnection &connection, const std::atomic<bool> &abort);
    void WakeAll();

    // Closes the connections idle for at least `idleMs`; 0 closes every idle one.
    void CloseIdle(qint64 idleMs);
    // Closes idle connections of other log-ins while `most` or more are live, so that a new
    // connection for `connection` keeps the total within `most`.
    void MakeRoom(const TConnection &connection, int most);

private:
    struct TEntry {
        TConnection Connection;
        int Live = 0;
        std::deque<TIdleConnection> Idle;
    };
    TEntry &EntryFor(const TConnection &connection);  // under the lock
    int LiveTotal() const;                             // under the lock
    std::optional<TIdleConnection> TakeLive(TEntry &entry);  // under the lock
    static void Close(const TIdleConnection &idle);

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::vector<TEntry> m_entries;
    QElapsedTimer m_clock;
};
