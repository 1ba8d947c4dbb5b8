// libFuzzer target: any bytes as a 227 reply line. An address read from it is four numbers
// of 0..255 joined by dots, so it always names an IPv4 host.
#include "fuzzsupport.h"
#include "replytext.h"

#include <QtNetwork/QHostAddress>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line = FuzzBytes(data, size);
    QByteArray host;
    quint16 port = 0;
    if (!ParsePasvReply(line, &host, &port))
        return 0;
    const QList<QByteArray> parts = host.split('.');
    if (parts.size() != 4)
        std::abort();
    for (const QByteArray &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || QByteArray::number(value) != part)
            std::abort();
    }
    if (QHostAddress(QString::fromLatin1(host)).protocol() != QAbstractSocket::IPv4Protocol)
        std::abort();
    return 0;
}
