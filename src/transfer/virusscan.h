#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TOptions;

// The scanner's arguments: the configured command line split as a shell would split it
// (quotes group, nothing is expanded), then "%filename" in each argument replaced by the file.
// The file is always inside one argument, whatever characters its name holds.
QStringList VirusScanArguments(const QString &commandLine, const QString &file);

// Starts the configured scanner on a downloaded file when the options ask for it, as a program
// of its own (no shell) that may outlive this one. Returns the line for the message log when
// the scanner is missing or does not start, else an empty text. The file is never touched.
QString StartVirusScan(const TOptions &options, const QString &file);
