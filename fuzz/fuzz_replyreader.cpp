// libFuzzer target: any bytes as what a server sends on the control connection, delivered in
// pieces whose sizes the input chooses. Every line taken must be one line, every reply must
// stay within its bounds, and the reply texts' readers must hold on every line.
#include "fuzzsupport.h"
#include "replyreader.h"
#include "replytext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces, as a socket hands them over.
    const qsizetype piece = 1 + data[0] % 64 * 37;
    const QByteArray input = FuzzBytes(data + 1, size - 1);
    TReplyReader reader;
    int linesOfReply = 0;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype room = reader.Room();
        if (room <= 0 && !reader.HasLine())
            return 0;  // a line longer than the buffer: the engine gives the connection up
        const QByteArray chunk = input.mid(at, qMin(piece, room));
        reader.Append(chunk);
        at += chunk.size();
        QByteArray line;
        bool final = false;
        int code = -1;
        for (;;) {
            const TReplyReader::TResult result = reader.Next(line, final, code);
            if (result == TReplyReader::rrNone)
                break;
            if (line.contains('\n') || line.endsWith('\r') || line.size() >= TReplyReader::BufferSize)
                std::abort();
            if (result == TReplyReader::rrTooLong)
                return 0;
            linesOfReply = final ? 0 : linesOfReply + 1;
            if (linesOfReply > TReplyReader::MaxLines || (final && code < 0))
                std::abort();
            qsizetype pos = qMin<qsizetype>(3, line.size());
            if (ReadNumber64(line, pos) < 0 && !line.contains('-'))
                std::abort();
            pos = qMin<qsizetype>(3, line.size());
            ReadQuoted(line, pos);
            if (pos > line.size())
                std::abort();
        }
    }
    return 0;
}
