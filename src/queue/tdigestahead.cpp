/*
 * Opens a second control connection, counted in the pool when one is given. It logs in, sets
 * binary type and, for HASH, the algorithm, then sends the digest command without waiting. Reply
 * collects the answer after the transfer; the destructor cancels the engine and uncounts the
 * connection.
 */
#include "tdigestahead.h"

#include "tconnectionpool.h"

TDigestAhead::TDigestAhead(const TConnection &connection, std::shared_ptr<TConnectionPool> pool, int most)
    : m_connection(connection), m_pool(std::move(pool)), m_most(most)
{
}

TDigestAhead::~TDigestAhead()
{
    m_engine.TCustomFtpCli::Cancel();
    // Only a connection that TryOpen counted is uncounted, so a Start refused for room leaves the
    // pool's count unchanged.
    if (m_counted)
        m_pool->Closed(m_connection);
}

bool TDigestAhead::Start(const TDigestPlan &plan, const QByteArray &path, std::shared_ptr<TTrustStore> trust,
                         int waitMs, const std::atomic<bool> &abort)
{
    if (m_pool) {
        m_counted = m_pool->TryOpen(m_connection, m_most);
        if (!m_counted)
            return false;
    }
    m_engine.SetWaitTimeoutMs(waitMs);
    m_engine.Passive = m_connection.Passive;
    m_engine.Utf8Names = m_connection.UsesUtf8Names();
    m_engine.TrustStore = std::move(trust);
    // The server's HASH algorithm is its default on a new connection; some refuse HASH in ASCII.
    if (!m_engine.LogIn(m_connection, abort) || abort || !m_engine.TypeBinary() || abort ||
        (plan.ByHash && !m_engine.Command("OPTS HASH " + plan.HashName, {200})) || abort)
        return false;
    m_engine.StartCommand(DigestCommand(plan, path), {213, 250});
    return true;
}

QByteArray TDigestAhead::Reply(qint64 size)
{
    const int waitMs = m_engine.WaitTimeoutMs();
    // The timeout is stretched by DigestWaitMs for the file's size, then restored so later
    // commands keep the normal wait.
    m_engine.SetWaitTimeoutMs(DigestWaitMs(waitMs, size));
    const bool told = m_engine.WaitUntilReady();
    m_engine.SetWaitTimeoutMs(waitMs);
    return told ? m_engine.LastReply() : QByteArray();
}

void TDigestAhead::Abort()
{
    m_engine.CancelSoon();
}
