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
    bool Rest = false;  // REST STREAM
    QList<QByteArray> MlstFacts;  // lower case, without the "*" that marks the default set
};

// The lines of a FEAT reply, final line included; feature lines start with a blank.
TFtpFeatures ParseFeatures(const QList<QByteArray> &lines);
