/*
 * Logs in on its own thread, reads FEAT and picks a digest algorithm. When OPTS HASH is refused,
 * it picks again without the announced HASH algorithms. For each pair it asks the server's digest
 * and, only when one came, digests the local file. Done then carries one remote and one local
 * entry per pair, in Pairs' order. Abort sets a flag and cancels the engine that run() publishes
 * under a mutex.
 */
#include "tdigestcompare.h"

#include "tftpcli.h"
#include "threadcrypto.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QScopeGuard>

TDigestCompare::TDigestCompare(QObject *parent) : QThread(parent)
{
    // Registered once per process, so that Done can be queued to another thread.
    static const int registered = [] {
        qRegisterMetaType<TDigestResults>();
        return 0;
    }();
    Q_UNUSED(registered);
}

TDigestCompare::~TDigestCompare()
{
    Abort();
    wait();
}

void TDigestCompare::Abort()
{
    m_abort = true;
    QMutexLocker lock(&m_engineMutex);
    if (m_engine)
        m_engine->CancelSoon();
}

void TDigestCompare::run()
{
    const TThreadCryptoRelease cryptoRelease;
    TDigestResults results;
    TFtpCli e;
    e.Passive = Connection.Passive;
    e.Utf8Names = Connection.UsesUtf8Names();
    e.TrustStore = TrustStore;
    e.SetWaitTimeoutMs(TimeOutMs);
    {
        QMutexLocker lock(&m_engineMutex);
        m_engine = &e;
    }
    // Cleared by the guard on every way out of run(), so Abort never cancels an engine that has
    // gone.
    const auto release = qScopeGuard([this] {
        QMutexLocker lock(&m_engineMutex);
        m_engine = nullptr;
    });
    TDigestPlan plan;
    if (e.LogIn(Connection, m_abort) && !m_abort && e.Feat() && !m_abort) {
        TFtpFeatures features = e.Features();
        plan = ChooseDigest(features);
        if (plan.NeedsOpts && !e.Command("OPTS HASH " + plan.HashName, {200})) {
            features.HashAlgorithms.clear();
            plan = ChooseDigest(features);
        }
        if (plan.Algorithm == TDigestAlgorithm::None)
            results.ErrorText = QStringLiteral("服务器不提供文件校验值");
    } else {
        results.ErrorText = QString::fromUtf8(e.FailureText());
    }
    results.Algorithm = plan.Algorithm;
    for (const TDigestPair &pair : std::as_const(Pairs)) {
        if (m_abort)
            return;
        QByteArray remote, local;
        // After a failed log-in, a missing algorithm or a dropped connection, the pair still gets
        // two empty entries, keeping the lists aligned with Pairs.
        if (plan.Algorithm != TDigestAlgorithm::None && e.IsConnected()) {
            if (e.AskDigest(plan, pair.RemotePath, QFileInfo(pair.LocalPath).size()))
                remote = ParseDigestReply(e.LastReply(), plan, -1);
            // Only a file the server could tell is worth reading here.
            TFileDigest digest(plan.Algorithm);
            if (!remote.isEmpty() && digest.AddFile(pair.LocalPath))
                local = digest.Hex();
        }
        results.Remote << remote;
        results.Local << local;
    }
    if (e.IsConnected())
        e.Quit();
    if (!m_abort)
        emit Done(results);
}
