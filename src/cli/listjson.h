#pragma once
#include "listparser.h"

#include <QtCore/QByteArray>

// Listing entries as text: JSON objects (ok, name, size, dir, link, attributes, owner,
// date, time; one line each) and the date of the long form. Texts keep their bytes: valid
// JSON where they are UTF-8, controls escaped.
void AppendJsonString(QByteArray &out, const QByteArray &bytes);
void AppendEntry(QByteArray &out, bool ok, const TFtpDirInfo &info);
// The last line of ls --json: how many entries, and how many lines no layout could read.
void AppendListSummary(QByteArray &out, qsizetype entries, qsizetype skipped);
// "YYYY-MM-DD HH:MM", or empty when the entry has no time.
QByteArray DateTimeText(double modTime);
