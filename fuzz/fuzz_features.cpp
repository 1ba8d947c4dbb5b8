// libFuzzer target: any bytes as the lines of a FEAT reply. The MLST facts read from it are
// lower-case names without separators, and the fact list asked for with OPTS MLST only ever
// names facts the server offered.
#include "ftpfeatures.h"
#include "fuzzsupport.h"

namespace {

bool IsFactName(const QByteArray &fact)
{
    return !fact.isEmpty() && !fact.contains(';') && fact == fact.toLower() && fact == fact.trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QList<QByteArray> lines = FuzzBytes(data, size).split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const TFtpFeatures features = ParseFeatures(lines);
    if (!features.Mlsd && !features.MlstFacts.isEmpty())
        std::abort();
    for (const QByteArray &fact : features.MlstFacts)
        if (!IsFactName(fact))
            std::abort();
    for (const QByteArray &fact : features.MlstDefaults)
        if (!features.MlstFacts.contains(fact))
            std::abort();

    const QByteArray ask = MlstFactsToAsk(features);
    if (!ask.isEmpty() && !ask.endsWith(';'))
        std::abort();
    bool missing = false;  // a fact the listing needs that the server offers, but not by default
    for (const QByteArray &fact : ask.split(';')) {
        if (fact.isEmpty())
            continue;
        if (!features.MlstFacts.contains(fact))
            std::abort();
        missing = missing || !features.MlstDefaults.contains(fact);
    }
    if (!ask.isEmpty() && !missing)
        std::abort();  // OPTS MLST for what the server sends anyway
    return 0;
}
