#pragma once
#include "tconnection.h"
#include "tftpcli.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <memory>

class TConnectionPool;
class TTrustStore;

// A large download's digest asked on a connection of its own while the bytes travel. A server
// that digests a file only when asked (ProFTPD sending by sendfile) reads it meanwhile instead
// of after the transfer, which otherwise adds about a second per GiB to every verified file.
// Used on the worker's thread only, except Abort: the reply arrives while the transfer's wait
// handles the thread's events.
class TDigestAhead {
public:
    static constexpr qint64 MinSize = qint64(64) << 20;  // below this the log-in costs more than it saves

    // `most`: live connections of every log-in that `pool` may hold together, 0 no limit.
    TDigestAhead(const TConnection &connection, std::shared_ptr<TConnectionPool> pool, int most);
    ~TDigestAhead();

    TDigestAhead(const TDigestAhead &) = delete;
    TDigestAhead &operator=(const TDigestAhead &) = delete;

    // Logs in, picks the plan's algorithm and sends the digest command without waiting for
    // its reply. False when there is no room for one more connection or any step failed:
    // the digest is then asked after the transfer, as for a small file.
    bool Start(const TDigestPlan &plan, const QByteArray &path, std::shared_ptr<TTrustStore> trust, int waitMs,
               const std::atomic<bool> &abort);
    // After the transfer: waits for the reply (DigestWaitMs of `size`) and gives its last
    // line; empty when none came or the server refused.
    QByteArray Reply(qint64 size);
    bool TimedOut() const { return m_engine.TimedOut(); }
    void Abort();  // from any thread

private:
    TConnection m_connection;
    std::shared_ptr<TConnectionPool> m_pool;
    int m_most = 0;
    bool m_counted = false;  // one of the pool's live connections
    TFtpCli m_engine;
};
