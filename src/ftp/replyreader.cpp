/*
 * Holds control-connection bytes, hands out one line at a time and counts the lines and bytes of
 * an unfinished reply, so that Next can report rrTooLong.
 */
#include "replyreader.h"

#include "replytext.h"

void TReplyReader::Clear()
{
    m_buffer.clear();
    m_lines = 0;
    m_bytes = 0;
}

void TReplyReader::Append(const QByteArray &bytes)
{
    // Bytes beyond Room() are dropped, so callers read no more than Room().
    m_buffer += bytes.left(Room());
}

TReplyReader::TResult TReplyReader::Next(QByteArray &line, bool &final, int &code)
{
    const qsizetype lf = m_buffer.indexOf('\n');
    if (lf < 0)
        return rrNone;
    qsizetype end = lf;
    // Strips a trailing run of CR and LF: "230 ok\r\r\n" becomes "230 ok".
    while (end > 0 && (m_buffer[end - 1] == '\r' || m_buffer[end - 1] == '\n'))
        --end;
    line = m_buffer.left(end);
    m_buffer.remove(0, lf + 1);
    final = IsFinalReply(line, &code);
    ++m_lines;
    m_bytes += lf + 1;
    if (final) {
        // A final line resets the counts, so the bounds hold for each reply separately.
        m_lines = 0;
        m_bytes = 0;
        return rrLine;
    }
    return m_lines > MaxLines || m_bytes > MaxBytes ? rrTooLong : rrLine;
}
