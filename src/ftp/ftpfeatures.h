#pragma once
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
};

// The lines of a FEAT reply, final line included; feature lines start with a blank.
TFtpFeatures ParseFeatures(const QList<QByteArray> &lines);

// The fact list for "OPTS MLST" that makes listings carry what the panes show (type, size,
// modify, unix.mode) as far as the server offers it; empty when the default set has it all.
QByteArray MlstFactsToAsk(const TFtpFeatures &features);
