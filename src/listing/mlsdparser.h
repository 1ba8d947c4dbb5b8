#pragma once
#include "listparser.h"

#include <QtCore/QByteArrayView>

// Machine-readable listings (MLSD and MLST, RFC 3659): "fact=value;...; name". Fills the same
// entry a LIST line gives: a link ("type=OS.unix=slink:target") is a folder and a link, as in
// a Unix listing; rights and owner come from the unix.* facts where the server sends them.
// The time is the "modify" fact, UTC, kept to the second as a local day count.
// False for the current and parent folder entries ("cdir", "pdir", or named "." or "..", which
// leave the name "." or "..") and for lines without a name (which leave none).
bool ParseMlsdLine(QByteArrayView line, TFtpDirInfo &info);

// A LIST line in MLSD's form, as a few servers send one: facts that each have a name and
// end with ";", a blank, a name. Lines of the other layouts never have that shape.
bool IsFactsLine(QByteArrayView line);

// The ten-character rights text of a Unix listing ("drwxr-sr-x"): the type letter, then rwx
// of the permission bits of `mode` with the set-id and sticky marks.
QByteArray UnixRightsText(char type, uint mode);

// The entry of an MLST reply: its one line that begins with a blank. False when there is none.
bool ParseMlstReply(const QList<QByteArray> &lines, TFtpDirInfo &info);
