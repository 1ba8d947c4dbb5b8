/*
 * Readers for the text of FTP reply lines, plus the EPRT argument writer. The number and quote
 * readers move a caller-held position forward, so the caller can read several fields of one line
 * in turn. IsFinalReply tells a reply's last line from its continuation lines. The 227 and 229
 * parsers check every field before they write any output.
 */
#include "replytext.h"

#include <QtCore/QList>
#include <QtNetwork/QHostAddress>

#include <limits>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
T ReadNumber(const QByteArray &text, qsizetype &pos)
{
    const qsizetype n = text.size();
    while (pos < n && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr T max = std::numeric_limits<T>::max();
    T value = 0;
    while (pos < n && IsDigit(text[pos])) {
        const T digit = T(text[pos] - '0');
        // The number saturates instead of wrapping. For int, with value 214748364 and digit 8:
        // (2147483647-8)/10 is 214748363, so the result sticks at max. With digit 7 the test
        // fails, and the result is exactly 2147483647.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
        ++pos;
    }
    // A saturated negative number comes out as -max, not as the type's minimum.
    return negative ? -value : value;
}
}  // namespace

qint64 ReadNumber64(const QByteArray &text, qsizetype &pos) { return ReadNumber<qint64>(text, pos); }
int ReadNumber32(const QByteArray &text, qsizetype &pos) { return ReadNumber<int>(text, pos); }

QByteArray ReadQuoted(const QByteArray &text, qsizetype &pos)
{
    const qsizetype n = text.size();
    while (pos < n && IsSpace(text[pos]))
        ++pos;
    QByteArray result;
    // Without an opening quote, pos stays on the first character that is not white space.
    if (pos >= n || text[pos] != '"')
        return result;
    ++pos;
    // A quote that is never closed ends at CR, LF or the end of the text, and the text read so far
    // is returned.
    while (pos < n && text[pos] != '\r' && text[pos] != '\n') {
        if (text[pos] == '"') {
            // Two quotes in a row stand for one: "a""b" gives a"b.
            if (pos + 1 < n && text[pos + 1] == '"') {
                result += '"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        result += text[pos++];
    }
    return result;
}

bool IsFinalReply(const QByteArray &line, int *code)
{
    if (line.isEmpty() || !IsDigit(line[0]))
        return false;
    qsizetype pos = 0;
    const int value = ReadNumber32(line, pos);
    // "230-Welcome" continues a reply; "230 ok" ends one with code 230, and so does a line of
    // digits alone.
    if (pos < line.size() && line[pos] == '-')
        return false;
    if (code)
        *code = value;
    return true;
}

bool ParsePasvReply(const QByteArray &line, QByteArray *host, quint16 *port)
{
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.indexOf(')', open + 1);
    if (open < 0 || close < 0)
        return false;
    const QList<QByteArray> parts = line.mid(open + 1, close - open - 1).split(',');
    if (parts.size() != 6)
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    if (host)
        *host = QByteArray::number(v[0]) + '.' + QByteArray::number(v[1]) + '.' +
                QByteArray::number(v[2]) + '.' + QByteArray::number(v[3]);
    if (port)
        *port = quint16(v[4] * 256 + v[5]);
    return true;
}

bool ParseEpsvReply(const QByteArray &line, quint16 *port)
{
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.indexOf(')', open + 1);
    if (open < 0 || close < 0)
        return false;
    const QByteArray inner = line.mid(open + 1, close - open - 1);
    if (inner.size() < 5)
        return false;
    const char d = inner[0];
    // The delimiter must be a printable character that is not a digit.
    if (d < 33 || d > 126 || (d >= '0' && d <= '9'))
        return false;
    // The network protocol and address fields are left empty: the data connection goes to
    // the control connection's peer in any case.
    if (inner[1] != d || inner[2] != d || !inner.endsWith(d))
        return false;
    // For "(|||5001|)" the inner text is "|||5001|": three delimiters, the digits, then the
    // closing delimiter, so the digits are mid(3, 8-4), which is "5001".
    const QByteArray digits = inner.mid(3, inner.size() - 4);
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    const int value = digits.toInt();
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = quint16(value);
    return true;
}

QByteArray EprtArgument(const QByteArray &address, quint16 port)
{
    QHostAddress host;
    if (!host.setAddress(QString::fromLatin1(address)))
        return {};
    bool isV4 = false;  // also for an IPv4 address written as IPv6 ("::ffff:1.2.3.4")
    const quint32 v4 = host.toIPv4Address(&isV4);
    // An IPv4 address written in IPv6 form is sent as protocol 1 with its dotted IPv4 text.
    if (isV4)
        return "|1|" + QHostAddress(v4).toString().toLatin1() + '|' + QByteArray::number(port) + '|';
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return {};
    // Clearing the scope id keeps an interface suffix out of the address text.
    host.setScopeId({});
    return "|2|" + host.toString().toLatin1() + '|' + QByteArray::number(port) + '|';
}
