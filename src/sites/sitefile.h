#pragma once
#include "settingsrecords.h"
#include "sitetypes.h"

#include <QtCore/QIODevice>

#include <memory>
#include <vector>

// The site file "FtpSites.SMF": "TNSM", version, 4 reserved bytes, the entry count, the
// entries, the end marker.
//
// Settings newer than version 261 follow the end marker, where older readers never look, so
// they read the file as before (and a file they rewrite simply loses the extension):
// "TNSX", the extension version (16 bits), the entry count, then per entry a 16-bit byte
// count and that many bytes (version 1: the TLS mode, one byte), and the end marker again.
// A reader skips bytes of an entry it does not know and ignores an extension whose count
// does not match the entries.

constexpr quint16 SITE_FILE_VERSION = 261;
constexpr quint32 SITE_FILE_END = 0xBB4A41AB;
constexpr quint16 SITE_FILE_EXTENSION_VERSION = 1;

using TSiteList = std::vector<std::unique_ptr<TFtpSiteInfo>>;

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
};

// Reads what the file holds, converting older versions. `options` gives the passive mode of
// files that predate the field and the password of anonymous sites stored without one.
// Reading stops at the first short read, so a hostile entry count costs nothing.
TSiteFileContents ReadSiteFile(QIODevice &device, const TOptions &options);
// False when a write failed.
bool WriteSiteFile(QIODevice &device, const TSiteList &sites);
