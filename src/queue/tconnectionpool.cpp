/*
 * Keeps, per log-in, a count of live control connections (in use or idle) and a deque of idle
 * ones, all under one mutex. Entries are matched by SameLogIn, created on first mention and never
 * removed. A connection joins the count by Opened or TryOpen, goes idle by Put, and returns by
 * Take or WaitForIdle. It leaves the count by Closed, or when the pool closes it. Put, Closed,
 * CloseIdle, WakeAll and a MakeRoom that ends its loop wake the condition that WaitForIdle sleeps
 * on.
 */
#include "tconnectionpool.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QThread>
#include <QtNetwork/QSslSocket>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

TConnectionPool::TConnectionPool() { m_clock.start(); }

// With idleMs 0 the age test is skipped, so every idle connection is closed.
TConnectionPool::~TConnectionPool() { CloseIdle(0); }

TConnectionPool::TEntry &TConnectionPool::EntryFor(const TConnection &connection)
{
    // A log-in seen for the first time gets an entry with no live and no idle connections. The
    // returned reference is valid only until the next push_back on m_entries.
    for (TEntry &entry : m_entries)
        if (entry.Connection.SameLogIn(connection))
            return entry;
    m_entries.push_back(TEntry{connection, 0, {}});
    return m_entries.back();
}

int TConnectionPool::LiveTotal() const
{
    int total = 0;
    for (const TEntry &entry : m_entries)
        total += entry.Live;
    return total;
}

TPooledTls::~TPooledTls()
{
    if (!m_socket)
        return;
    // The socket was left with no thread affinity, so the thread dropping the last reference pulls
    // it in before aborting and deleting it.
    m_socket->moveToThread(QThread::currentThread());
    m_socket->abort();
    delete m_socket;
}

// A polite QUIT if the socket takes it at once; the server needs no answer read. A TLS
// connection closes with the last reference to it.
void TConnectionPool::Close(const TIdleConnection &idle)
{
    // A TLS connection is closed when the entry's copy goes and its TPooledTls loses its last
    // reference.
    if (idle.Tls)
        return;
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE, and MSG_DONTWAIT
    // keeps a full buffer from blocking. The result is ignored.
    const int fd = int(idle.Descriptor);
    (void)::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

std::optional<TIdleConnection> TConnectionPool::TakeLive(TEntry &entry)
{
    // Newest first: Put appends at the back.
    while (!entry.Idle.empty()) {
        TIdleConnection idle = entry.Idle.back();
        entry.Idle.pop_back();
        char byte;
        // A non-blocking one-byte peek. EAGAIN means nothing is waiting and the peer has not
        // closed, so the connection is handed out. A 0 (closed), a byte (an unasked reply) or
        // another error closes it and removes it from the live count.
        const ssize_t peeked = ::recv(int(idle.Descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            idle.IdleMs = m_clock.elapsed() - idle.Since;
            return idle;
        }
        Close(idle);
        --entry.Live;
    }
    return std::nullopt;
}

std::optional<TIdleConnection> TConnectionPool::Take(const TConnection &connection)
{
    QMutexLocker lock(&m_mutex);
    return TakeLive(EntryFor(connection));
}

void TConnectionPool::Put(const TConnection &connection, TIdleConnection idle)
{
    QMutexLocker lock(&m_mutex);
    // Since is stamped when the connection goes idle. Because Put appends, each entry's front is
    // its oldest, which MakeRoom relies on.
    idle.Since = m_clock.elapsed();
    EntryFor(connection).Idle.push_back(idle);
    m_changed.wakeAll();
}

void TConnectionPool::Opened(const TConnection &connection)
{
    QMutexLocker lock(&m_mutex);
    ++EntryFor(connection).Live;
}

bool TConnectionPool::TryOpen(const TConnection &connection, int most)
{
    QMutexLocker lock(&m_mutex);
    // Counts every log-in together: with most 4 and live counts of 2, 1 and 1, a fifth is refused.
    if (most > 0 && LiveTotal() >= most)
        return false;
    ++EntryFor(connection).Live;
    return true;
}

void TConnectionPool::Closed(const TConnection &connection)
{
    QMutexLocker lock(&m_mutex);
    TEntry &entry = EntryFor(connection);
    // Clamped so that an extra Closed cannot drive the count negative and let TryOpen exceed most.
    entry.Live = qMax(0, entry.Live - 1);
    m_changed.wakeAll();
}

int TConnectionPool::Live(const TConnection &connection) const
{
    QMutexLocker lock(&m_mutex);
    // Searches without EntryFor, so this const query adds no entry; an unknown log-in has 0.
    for (const TEntry &entry : m_entries)
        if (entry.Connection.SameLogIn(connection))
            return entry.Live;
    return 0;
}

int TConnectionPool::IdleCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const TEntry &entry : m_entries)
        count += int(entry.Idle.size());
    return count;
}

std::optional<TIdleConnection> TConnectionPool::WaitForIdle(const TConnection &connection,
                                                           const std::atomic<bool> &abort)
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // Looked up again on each round, since wait releases the mutex and other calls may append
        // entries, invalidating an earlier reference.
        TEntry &entry = EntryFor(connection);
        if (auto idle = TakeLive(entry))
            return idle;
        // With no live connection of this log-in, none can ever be put back. abort is read only
        // between waits, so whoever sets it must call WakeAll.
        if (entry.Live == 0 || abort)
            return std::nullopt;
        m_changed.wait(&m_mutex);
    }
}

void TConnectionPool::WakeAll()
{
    QMutexLocker lock(&m_mutex);
    m_changed.wakeAll();
}

void TConnectionPool::CloseIdle(qint64 idleMs)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock.elapsed();
    for (TEntry &entry : m_entries) {
        for (auto it = entry.Idle.begin(); it != entry.Idle.end();) {
            // Example: idleMs 30000 keeps a connection put aside 10 s ago and closes one put aside
            // 40 s ago.
            if (idleMs > 0 && now - it->Since < idleMs) {
                ++it;
                continue;
            }
            Close(*it);
            it = entry.Idle.erase(it);
            --entry.Live;
        }
    }
    m_changed.wakeAll();
}

void TConnectionPool::MakeRoom(const TConnection &connection, int most)
{
    QMutexLocker lock(&m_mutex);
    // Each round closes the oldest idle connection among the other log-ins, comparing each entry's
    // front; the caller's own log-in is never chosen.
    while (LiveTotal() >= most) {
        TEntry *oldestEntry = nullptr;
        for (TEntry &entry : m_entries) {
            if (entry.Connection.SameLogIn(connection) || entry.Idle.empty())
                continue;
            if (!oldestEntry || entry.Idle.front().Since < oldestEntry->Idle.front().Since)
                oldestEntry = &entry;
        }
        // Nothing idle elsewhere: it returns with the total still at or above most, and without a
        // wake.
        if (!oldestEntry)
            return;
        Close(oldestEntry->Idle.front());
        oldestEntry->Idle.pop_front();
        --oldestEntry->Live;
    }
    m_changed.wakeAll();
}
