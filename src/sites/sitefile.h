#pragma once
#include "connectionextras.h"
#include "settingsrecords.h"
#include "sitetypes.h"

#include <QtCore/QIODevice>

#include <memory>
#include <vector>

// The site file "FtpSites.SMF": "TNSM", version, 4 reserved bytes, the entry count, the
// entries, the end marker.
//
// Settings newer than version 261 (each site's TLS mode and character set, and where its
// passwords live when the desktop's keyring holds them) follow the end marker in the record
// of connectionextras.h, tagged "TNSX". A password kept in the keyring is an empty string in
// the entry, so older readers see a site without a stored password.

constexpr quint16 SITE_FILE_VERSION = 261;
constexpr quint32 SITE_FILE_END = 0xBB4A41AB;

using TSiteList = std::vector<std::unique_ptr<TFtpSiteInfo>>;

// An entry's key in the desktop's keyring and the passwords (TKeyringField bits: kfPassword,
// kfProxyPassword) kept there.
struct TSiteKeyringMark {
    QByteArray Key;
    quint8 Fields = 0;
};
using TSiteKeyringMarks = std::vector<TSiteKeyringMark>;

enum class TSiteFileResult {
    Loaded,    // magic, entries and end marker all read
    NoFile,    // nothing to read; the store is unchanged
    BadMagic,  // not a site file: no entries
    BadEnd,    // a wrong end marker or a file that ends early: the whole entries read so far
};

// The error box text for BadMagic and BadEnd.
QString SiteFileErrorText();

struct TSiteFileContents {
    TSiteFileResult Result = TSiteFileResult::BadMagic;
    quint16 Version = 0;  // as stored
    TSiteList Sites;      // SiteId 0 everywhere: the store numbers them
    TSiteKeyringMarks Marks;  // one per entry
};

// Reads what the file holds, converting older versions. `options` gives the passive mode of
// files that predate the field and the password of anonymous sites stored without one.
// Reading stops at the first short read, so a hostile entry count costs nothing.
TSiteFileContents ReadSiteFile(QIODevice &device, const TOptions &options);
// False when a write failed. `marks`, when given, has one per entry; a password marked there
// is written as an empty string.
bool WriteSiteFile(QIODevice &device, const TSiteList &sites, const TSiteKeyringMarks &marks = {});
