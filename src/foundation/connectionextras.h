#pragma once
#include "recordstream.h"
#include "tconnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <vector>

// Connection settings that the site file and the queue file got after their layouts were
// fixed. They live in a record behind the file's end marker, where older readers never look,
// so those read the file as before (and a file they rewrite simply loses the record):
//
//   4 bytes   the file's own tag for the record ("TNSX", "TNQX")
//   2 bytes   the record's version: 5 when an entry is SFTP or names a key file, else 4 when
//             an entry never checks digests, else 3 when an entry has keyring marks, else 2
//             (version 1 held the TLS mode only)
//   4 bytes   the number of entries, that of the file's entries, signed
//   per entry 2 bytes byte count n, then n bytes:
//               1 byte   TLS mode (TTlsMode: 0 off, 1 if available, 2 required, 3 implicit)
//               string   character set name (2 bytes byte count, then ASCII; empty = auto)
//                        since version 2
//               string   the entry's key in the desktop's keyring (ASCII; empty = none)
//               1 byte   the passwords kept there, not in the file: 1 log-in, 2 proxy
//                        since version 3
//               1 byte   1: transfers are checked by the server's digest where it tells one,
//                        0: never; since version 4 (older entries read as 1)
//               1 byte   protocol (TProtocol: 0 FTP, 1 SFTP)
//               string   SFTP key file (UTF-8; empty = the user's usual keys); since version 5
//   4 bytes   the file's end marker again
//
// Versions only ever append to an entry: a reader takes the fields it knows and skips the
// rest of the entry's bytes, so a newer record loses nothing it can show.
struct TConnectionExtras {
    TTlsMode Tls = TTlsMode::Off;
    QString Charset;  // a standard name, empty = auto
    QByteArray KeyringKey;
    quint8 KeyringFields = 0;  // TKeyringField bits
    bool Verify = true;
    TProtocol Protocol = TProtocol::Ftp;
    QString KeyFile;
};

enum TKeyringField : quint8 { kfPassword = 1, kfProxyPassword = 2 };

// Whether a stored character set name is known, and its standard spelling (empty for auto).
using TCharsetFinder = bool (*)(const QString &name, QString *standard);

constexpr quint16 CONNECTION_EXTRAS_VERSION = 5;

void WriteConnectionExtras(TRecordWriter &w, const QByteArray &tag, quint32 endMarker,
                           const std::vector<TConnectionExtras> &entries);
// The entries of a whole record for `count` entries; nothing when the record is missing, ends
// early, is for another number of entries or lacks its end marker. A character set that
// `findCharset` does not know reads as auto.
std::optional<std::vector<TConnectionExtras>> ReadConnectionExtras(TRecordReader &r, const QByteArray &tag,
                                                                   quint32 endMarker, size_t count,
                                                                   TCharsetFinder findCharset);
