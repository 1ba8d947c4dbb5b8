#pragma once
#include "tfiledigest.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

// What a server announced in its FEAT reply (RFC 2389). A server that does not know FEAT
// announces nothing.
struct TFtpFeatures {
    bool Epsv = false;
    bool Eprt = false;
    bool Mlsd = false;  // MLST announced: MLSD and MLST are both there (RFC 3659)
    bool Utf8 = false;
    bool AuthTls = false;
    bool Pbsz = false;
    bool Prot = false;
    bool Size = false;
    bool Mdtm = false;
    bool Mfmt = false;  // sets a file's modification time
    bool Rest = false;  // REST STREAM
    QList<QByteArray> MlstFacts;  // lower case, without the "*" that marks the default set
    QList<QByteArray> MlstDefaults;  // those marked "*": what listings carry unless asked otherwise
    // HASH: the algorithms as the server names them ("SHA-256"), and the one marked "*", which
    // HASH uses until OPTS HASH chooses another.
    QList<QByteArray> HashAlgorithms;
    QByteArray HashCurrent;
    QList<TDigestAlgorithm> XDigests;  // XSHA256, XSHA512, XSHA1, XMD5, XCRC
};

// The lines of a FEAT reply, final line included; feature lines start with a blank.
TFtpFeatures ParseFeatures(const QList<QByteArray> &lines);

// The fact list for "OPTS MLST" that makes listings carry what the panes show (type, size,
// modify, unix.mode) and what tells a link from the folder it leads to (unique: servers that
// show such a link as the folder give it the folder's), as far as the server offers them;
// empty when the default set has it all.
QByteArray MlstFactsToAsk(const TFtpFeatures &features);

// How the server is asked for a file's digest: the strongest algorithm it offers, by HASH
// where HASH has it, else by the X-command. Algorithm None: the server tells none.
struct TDigestPlan {
    TDigestAlgorithm Algorithm = TDigestAlgorithm::None;
    bool ByHash = false;
    QByteArray HashName;  // the algorithm as the server's HASH line names it
    // HASH uses another algorithm now: "OPTS HASH <name>" comes first.
    bool NeedsOpts = false;
};
TDigestPlan ChooseDigest(const TFtpFeatures &features);
// "HASH <path>", or "XSHA256 <path>" and the like.
QByteArray DigestCommand(const TDigestPlan &plan, const QByteArray &path);
// The lower-case hex digest in the final line of the reply to DigestCommand; empty when it names
// another algorithm, covers only part of a file of `size` bytes (-1: unknown), or holds no
// digest of the algorithm's length.
QByteArray ParseDigestReply(const QByteArray &reply, const TDigestPlan &plan, qint64 size);
// How long to wait for the reply to DigestCommand on a file of `size` bytes, given the usual
// wait (0: no limit). The server reads the whole file before it answers and sends nothing
// meanwhile (ProFTPD holds back even its progress lines), so a large file takes minutes.
int DigestWaitMs(int waitMs, qint64 size);
