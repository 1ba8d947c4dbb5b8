#pragma once
#include <QtCore/QByteArrayView>

#include <cstring>

// Calls `fn(line)` for every line of `text`, in order: a line ends at LF, the CRs before it are
// dropped, and a last line without LF counts. `fn` returns false to stop early.
template <typename Fn>
void ForEachLine(QByteArrayView text, Fn &&fn)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = eol ? eol : end;
        const char *next = eol ? eol + 1 : end;
        while (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        if (!fn(QByteArrayView(p, lineEnd - p)))
            return;
        p = next;
    }
}
