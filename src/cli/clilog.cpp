/*
 * Writes the CLI run's log lines with the same kind prefixes the window's log pane uses, which the
 * constructor reads from the stored display settings. Each line goes to the --log file once Open
 * has succeeded and to standard error when Verbose is set; a failed write or flush sets the failed
 * flag but logging goes on.
 */
#include "clilog.h"

#include "escapedtext.h"
#include "settingsio.h"
#include "tnamecodec.h"
#include "tsettingsstore.h"

#include <cstdio>

TCliLog::TCliLog()
{
    TSettingsStore store;
    LoadDisplaySettings(store, m_display);
}

bool TCliLog::Open(const QString &fileName)
{
    m_file.setFileName(fileName);
    // Append keeps the lines of earlier runs in the same file.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

QString TCliLog::Mark(TFrom from)
{
    return from == TFrom::Session ? QStringLiteral("[session]") : QStringLiteral("[queue]");
}

void TCliLog::Worker(int worker, bool command, const QString &text)
{
    Line(QStringLiteral("[worker %1]").arg(worker), command ? m_display.LogCommandText : m_display.LogResponseText,
         text);
}

void TCliLog::Line(const QString &mark, const QString &prefix, const QString &text)
{
    // The session shows stray name bytes as escapes; they go out as the bytes the server sent.
    const QByteArray line =
        TNameCodec().Encode(mark + QLatin1Char(' ') + prefix + QLatin1Char(' ') + EscapeControls(text)) + '\n';
    // Both a short write and a failed flush count; the flag, once set, is never cleared.
    if (m_file.isOpen() && (m_file.write(line) != line.size() || !m_file.flush()))
        m_failed = true;
    if (Verbose) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}
