#include "ftpfeatures.h"

TFtpFeatures ParseFeatures(const QList<QByteArray> &lines)
{
    TFtpFeatures f;
    for (const QByteArray &line : lines) {
        if (!line.startsWith(' '))
            continue;  // the first and last line of the reply
        const QByteArray text = line.trimmed();
        const qsizetype blank = text.indexOf(' ');
        const QByteArray name = (blank < 0 ? text : text.left(blank)).toUpper();
        const QByteArray args = blank < 0 ? QByteArray() : text.mid(blank + 1).trimmed();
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
        else if (name == "MLST") {
            f.Mlsd = true;
            for (QByteArray fact : args.split(';')) {
                fact = fact.trimmed().toLower();
                const bool byDefault = fact.endsWith('*');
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
    for (const QByteArray fact : {"type", "size", "modify", "unix.mode"}) {
        if (!features.MlstFacts.contains(fact))
            continue;
        wanted += fact + ';';
        missing = missing || !features.MlstDefaults.contains(fact);
    }
    return missing ? wanted : QByteArray();
}
