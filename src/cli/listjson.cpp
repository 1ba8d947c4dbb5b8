/*
 * Turns listing entries into JSON lines appended to a caller's buffer. AppendJsonString quotes a
 * byte string: it escapes the quote, the backslash and terminal controls, and passes every other
 * byte through. AppendEntry writes one object per entry with its keys in a fixed order, and splits
 * the DateTimeText result into a date and a time. AppendListSummary writes the closing count line.
 */
#include "listjson.h"

#include "daycount.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QDate>

void AppendJsonString(QByteArray &out, const QByteArray &text)
{
    // Bytes that are no UTF-8 stay as they are, as ls shows them.
    out.append('"');
    static const char kHex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // DEL and the C1 range (U+0080..U+009F, "\xc2\x80".."\xc2\x9f") are terminal controls too.
        const bool c1 = u == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (u < 0x20 || u == 0x7f || c1) {
            const auto code = c1 ? static_cast<unsigned char>(text[++i]) : u;
            out.append("\\u00").append(kHex[code >> 4]).append(kHex[code & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

namespace {

void AppendBool(QByteArray &out, const char *key, bool value)
{
    // The leading comma relies on an earlier key having already opened the object, as the "ok" key
    // of AppendEntry does.
    out.append(",\"").append(key).append("\":").append(value ? "true" : "false");
}

void AppendText(QByteArray &out, const char *key, const QByteArray &value)
{
    out.append(",\"").append(key).append("\":");
    AppendJsonString(out, value);
}

}  // namespace

void AppendEntry(QByteArray &out, bool ok, const TFtpDirInfo &info)
{
    out.append("{\"ok\":").append(ok ? "true" : "false");
    AppendText(out, "name", info.Name);
    out.append(",\"size\":").append(QByteArray::number(info.Size));
    AppendBool(out, "dir", info.IsDir);
    AppendBool(out, "link", info.IsLink);
    AppendText(out, "attributes", info.Attributes);
    AppendText(out, "owner", info.Owner);
    if (info.ModTime == -1.0) {
        out.append(",\"date\":null,\"time\":null}\n");
        return;
    }
    const QByteArray when = DateTimeText(info.ModTime);
    // DateTimeText gives "YYYY-MM-DD HH:MM": the first ten bytes are the date, and the bytes after
    // the space at index 10 are the time.
    out.append(",\"date\":\"").append(when.left(10)).append("\",\"time\":\"").append(when.mid(11)).append("\"}\n");
}

void AppendListSummary(QByteArray &out, qsizetype entries, qsizetype skipped)
{
    out.append("{\"event\":\"summary\",\"entries\":").append(QByteArray::number(entries));
    out.append(",\"skipped\":").append(QByteArray::number(skipped)).append("}\n");
}

QByteArray DateTimeText(double modTime)
{
    if (modTime == -1.0)
        return QByteArray();
    const int minutes = MinuteOfDays(modTime);
    const QDate date = DateOfDays(modTime);
    // Minute 754 of the day gives hours 12 and minutes 34, each padded to two digits, so "12:34".
    return date.toString(Qt::ISODate).toLatin1() + ' ' +
           QByteArray::number(minutes / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}
