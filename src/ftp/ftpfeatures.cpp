/*
 * Parses a FEAT reply into flags and lists, then uses them to choose the MLST facts and the digest
 * method. ParseFeatures builds TFtpFeatures. MlstFactsToAsk and ChooseDigest read it.
 * DigestCommand and ParseDigestReply take the resulting TDigestPlan for one file. kXCommands
 * serves both sides: it recognizes X-commands in FEAT, and it names the command to send.
 */
#include "ftpfeatures.h"

#include <algorithm>
#include <limits>

namespace {

bool IsHex(const QByteArray &text)
{
    // An empty text passes this test, so callers reject empty tokens themselves.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A HASH algorithm name with or without its dash ("SHA-256", "SHA256", "CRC32").
TDigestAlgorithm HashAlgorithm(const QByteArray &name)
{
    // Case and dashes are ignored, so "sha-256" and "SHA256" both give Sha256.
    const QByteArray bare = name.toUpper().replace('-', QByteArray());
    if (bare == "SHA256")
        return TDigestAlgorithm::Sha256;
    if (bare == "SHA512")
        return TDigestAlgorithm::Sha512;
    if (bare == "SHA1")
        return TDigestAlgorithm::Sha1;
    if (bare == "MD5")
        return TDigestAlgorithm::Md5;
    if (bare == "CRC32")
        return TDigestAlgorithm::Crc32;
    return TDigestAlgorithm::None;
}

struct TXCommand {
    const char *Name;
    TDigestAlgorithm Algorithm;
};
const TXCommand kXCommands[] = {
    {"XSHA256", TDigestAlgorithm::Sha256}, {"XSHA512", TDigestAlgorithm::Sha512},
    {"XSHA1", TDigestAlgorithm::Sha1},     {"XMD5", TDigestAlgorithm::Md5},
    {"XCRC", TDigestAlgorithm::Crc32},
};

// A digest token of the algorithm's length, lower case; a CRC may come without leading zeros.
QByteArray DigestToken(const QByteArray &token, TDigestAlgorithm algorithm)
{
    // The expected length comes from DigestHexLength; None gives no usable token.
    const int length = DigestHexLength(algorithm);
    if (token.isEmpty() || !IsHex(token))
        return QByteArray();
    if (algorithm == TDigestAlgorithm::Crc32 && token.size() < length)
        return token.toLower().rightJustified(length, '0');
    return token.size() == length ? token.toLower() : QByteArray();
}

}  // namespace

TFtpFeatures ParseFeatures(const QList<QByteArray> &lines)
{
    TFtpFeatures f;
    for (const QByteArray &line : lines) {
        // Only lines beginning with a blank are feature lines.
        if (!line.startsWith(' '))
            continue;  // the first and last line of the reply
        const QByteArray text = line.trimmed();
        const qsizetype blank = text.indexOf(' ');
        // The name is matched case-insensitively, and its arguments are whatever follows the first
        // blank.
        const QByteArray name = (blank < 0 ? text : text.left(blank)).toUpper();
        const QByteArray args = blank < 0 ? QByteArray() : text.mid(blank + 1).trimmed();
        // A later line for the same feature overwrites the earlier result for REST and AUTH.
        if (name == "EPSV")
            f.Epsv = true;
        else if (name == "EPRT")
            f.Eprt = true;
        else if (name == "UTF8")
            f.Utf8 = true;
        else if (name == "PBSZ")
            f.Pbsz = true;
        else if (name == "PROT")
            f.Prot = true;
        else if (name == "SIZE")
            f.Size = true;
        else if (name == "MDTM")
            f.Mdtm = true;
        else if (name == "MFMT")
            f.Mfmt = true;
        else if (name == "REST")
            f.Rest = args.toUpper().split(' ').contains("STREAM");
        else if (name == "AUTH")
            f.AuthTls = args.toUpper().replace(' ', ';').split(';').contains("TLS");  // "TLS;SSL;" or "TLS"
        else if (name == "HASH") {
            for (QByteArray algorithm : args.split(';')) {
                algorithm = algorithm.trimmed().toUpper();
                // A trailing "*" marks the current algorithm: "SHA-1;SHA-256*;MD5" lists SHA-1,
                // SHA-256 and MD5, with SHA-256 current.
                const bool current = algorithm.endsWith('*');
                if (current)
                    algorithm = algorithm.chopped(1).trimmed();
                // Names are stored upper-case, and entries with an inner blank or already listed
                // are skipped.
                if (algorithm.isEmpty() || algorithm.contains(' ') || f.HashAlgorithms.contains(algorithm))
                    continue;
                f.HashAlgorithms.append(algorithm);
                if (current)
                    f.HashCurrent = algorithm;
            }
        } else if (name.startsWith('X')) {
            // Only exact command names count, and each algorithm is recorded once.
            for (const TXCommand &x : kXCommands)
                if (name == x.Name && !f.XDigests.contains(x.Algorithm))
                    f.XDigests.append(x.Algorithm);
        } else if (name == "MLST") {
            f.Mlsd = true;
            for (QByteArray fact : args.split(';')) {
                fact = fact.trimmed().toLower();
                const bool byDefault = fact.endsWith('*');
                // Facts are lower-cased: "size*;modify*;type*;unique;" gives four facts, three of
                // them defaults.
                if (byDefault)
                    fact = fact.chopped(1).trimmed();  // also "size *"
                if (fact.isEmpty())
                    continue;
                f.MlstFacts.append(fact);
                if (byDefault)
                    f.MlstDefaults.append(fact);
            }
        }
    }
    return f;
}

QByteArray MlstFactsToAsk(const TFtpFeatures &features)
{
    QByteArray wanted;
    bool missing = false;
    // Only facts the server offers go in, in this fixed order.
    for (const QByteArray fact : {"type", "size", "modify", "unix.mode", "unique"}) {
        if (!features.MlstFacts.contains(fact))
            continue;
        wanted += fact + ';';
        missing = missing || !features.MlstDefaults.contains(fact);
    }
    // With type, size and modify as defaults and unique offered but not default, this asks
    // "type;size;modify;unique;".
    return missing ? wanted : QByteArray();
}

TDigestPlan ChooseDigest(const TFtpFeatures &features)
{
    TDigestPlan plan;
    // Algorithms are tried strongest first, and for each one HASH is tried before its X-command,
    // so XSHA256 beats HASH with SHA-1.
    for (const TDigestAlgorithm algorithm : {TDigestAlgorithm::Sha256, TDigestAlgorithm::Sha512, TDigestAlgorithm::Sha1,
                                             TDigestAlgorithm::Md5, TDigestAlgorithm::Crc32}) {
        for (const QByteArray &name : features.HashAlgorithms) {
            if (HashAlgorithm(name) == algorithm) {
                plan.Algorithm = algorithm;
                plan.ByHash = true;
                plan.HashName = name;
                // Both names are stored upper-cased by ParseFeatures, so this compares like with
                // like; with "SHA-1*;SHA-256" the plan is SHA-256 by HASH with OPTS needed.
                plan.NeedsOpts = name != features.HashCurrent;
                return plan;
            }
        }
        if (features.XDigests.contains(algorithm)) {
            plan.Algorithm = algorithm;
            return plan;
        }
    }
    return plan;
}

QByteArray DigestCommand(const TDigestPlan &plan, const QByteArray &path)
{
    // HASH names no algorithm, so it uses whatever the server currently has; NeedsOpts covers a
    // change.
    if (plan.ByHash)
        return "HASH " + path;
    for (const TXCommand &x : kXCommands)
        if (x.Algorithm == plan.Algorithm)
            return QByteArray(x.Name) + ' ' + path;
    // No table entry has None, so a plan without an algorithm gives an empty command.
    return QByteArray();
}

QByteArray ParseDigestReply(const QByteArray &reply, const TDigestPlan &plan, qint64 size)
{
    if (plan.Algorithm == TDigestAlgorithm::None || reply.size() < 4)
        return QByteArray();
    // Drops the three-digit code and the character after it, and collapses the whitespace between
    // tokens.
    const QList<QByteArray> tokens = reply.mid(4).simplified().split(' ');
    if (plan.ByHash) {
        // "213 SHA-256 0-49 <hex> <path>": the range's end is the byte after the last one.
        if (tokens.size() < 3 || HashAlgorithm(tokens[0]) != plan.Algorithm)
            return QByteArray();
        const QList<QByteArray> range = tokens[1].split('-');
        bool startOk = false, endOk = false;
        const qint64 start = range.size() == 2 ? range[0].toLongLong(&startOk) : -1;
        const qint64 end = range.size() == 2 ? range[1].toLongLong(&endOk) : -1;
        // The range must start at 0 and, when the size is known, end at it: for a 49-byte file
        // "0-49" passes and "0-20" does not.
        if (!startOk || !endOk || start != 0 || (size >= 0 && end != size))
            return QByteArray();
        return DigestToken(tokens[2], plan.Algorithm);
    }
    // "250 <hex>", or "213 <hex> <path>"; some servers put the name first.
    QByteArray digest = DigestToken(tokens.front(), plan.Algorithm);
    // For a CRC only the first token is tried: short CRCs are padded, so a hex-only name at the
    // end could pass as one.
    if (digest.isEmpty() && plan.Algorithm != TDigestAlgorithm::Crc32 && tokens.size() > 1)
        digest = DigestToken(tokens.back(), plan.Algorithm);
    return digest;
}

int DigestWaitMs(int waitMs, qint64 size)
{
    if (waitMs <= 0)
        return 0;
    constexpr qint64 slowestBytesPerMs = 16 * 1024 * 1024 / 1000;  // a slow disk, a busy server
    // With a wait of 30000 ms and a 1 GiB file, 1073741824 / 16777 adds 64000 ms, for 94000 ms in
    // all; a negative size adds nothing.
    const qint64 ms = waitMs + std::max<qint64>(size, 0) / slowestBytesPerMs;
    // Very large files are capped at the largest int instead of overflowing.
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}
