#pragma once
#include <QtCore/QByteArray>

// Frames the bytes of the control connection into reply lines and bounds every reply: a
// line longer than the buffer, or a reply that runs past MaxLines lines or MaxBytes bytes
// without its final line, can never be read to its end.
class TReplyReader {
public:
    static constexpr qsizetype BufferSize = 4096;  // one byte stays free, as for a terminating zero
    // ProFTPD precedes a digest with a progress line per 160 MiB it read, a STAT of a big
    // folder has a line per entry: MaxBytes is the bound that matters for those.
    static constexpr int MaxLines = 100000;
    static constexpr qsizetype MaxBytes = 1 << 20;

    enum TResult { rrNone, rrLine, rrTooLong };

    void Clear();
    bool IsEmpty() const { return m_buffer.isEmpty(); }
    bool HasLine() const { return m_buffer.contains('\n'); }
    // How many bytes Append may take now; 0 while no whole line is held: a line too long.
    qsizetype Room() const { return BufferSize - 1 - m_buffer.size(); }
    void Append(const QByteArray &bytes);
    // Takes the next held line without its line end. rrNone when no whole line is held;
    // rrTooLong when the reply it continues has passed a bound.
    TResult Next(QByteArray &line, bool &final, int &code);

private:
    QByteArray m_buffer;
    int m_lines = 0;  // lines and bytes of the reply read so far
    qsizetype m_bytes = 0;
};
