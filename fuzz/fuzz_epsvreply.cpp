// libFuzzer target: any bytes as a 229 reply line. A port read from it is never 0, and it is
// the number the reply's parentheses hold between three delimiters and a fourth.
#include "fuzzsupport.h"
#include "replytext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line = FuzzBytes(data, size);
    quint16 port = 0;
    const bool ok = ParseEpsvReply(line, &port);
    if (ParseEpsvReply(line, nullptr) != ok)
        std::abort();
    if (!ok)
        return 0;
    if (port == 0)
        std::abort();
    const qsizetype open = line.indexOf('(');
    const QByteArray inner = line.mid(open + 1, line.indexOf(')', open + 1) - open - 1);
    const char d = inner.isEmpty() ? '\0' : inner[0];
    if (!inner.startsWith(QByteArray(3, d)) || !inner.endsWith(d) || (d >= '0' && d <= '9'))
        std::abort();
    QByteArray digits = inner.mid(3, inner.size() - 4);
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    if (digits != QByteArray::number(port))
        std::abort();
    return 0;
}
