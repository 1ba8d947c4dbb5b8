// libFuzzer target: any bytes as a FEAT reply followed by the reply to the digest command the
// client then sends (the last line). The plan only ever names an algorithm the server offered,
// and a digest read from the reply is lower-case hex of the algorithm's length.
#include "ftpfeatures.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<QByteArray> lines = FuzzBytes(data, size).split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QByteArray reply = lines.takeLast();
    const TFtpFeatures features = ParseFeatures(lines);
    const TDigestPlan plan = ChooseDigest(features);
    if (plan.Algorithm == TDigestAlgorithm::None) {
        if (!DigestCommand(plan, "/f").isEmpty() || !ParseDigestReply(reply, plan, -1).isEmpty())
            std::abort();
        return 0;
    }
    if (plan.ByHash ? !features.HashAlgorithms.contains(plan.HashName) : !features.XDigests.contains(plan.Algorithm))
        std::abort();
    if (!plan.ByHash && plan.NeedsOpts)
        std::abort();
    for (const qint64 fileSize : {qint64(-1), qint64(0), qint64(12)}) {
        const QByteArray digest = ParseDigestReply(reply, plan, fileSize);
        if (digest.isEmpty())
            continue;
        if (digest.size() != DigestHexLength(plan.Algorithm))
            std::abort();
        for (const char c : digest)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                std::abort();
    }
    return 0;
}
