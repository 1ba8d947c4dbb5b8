/*
 * Reports transfer events on standard output in one of two shapes chosen once by m_json: a compact
 * JSON object per line built from Event and ItemEvent, or a short text line. Every line goes out
 * through Write, which flushes at once so a program reading the pipe sees each event as it
 * happens. Started, Progress and Failed print only in JSON mode; Completed, Skipped, Changed,
 * Planned and Summary have a text form too, where paths are passed through EscapeControls.
 */
#include "clievents.h"

#include "escapedtext.h"
#include "helpers.h"
#include "queueitems.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

namespace {

QJsonObject Event(const char *name)
{
    // Every JSON line starts from this object, so each one carries an "event" key naming it.
    return QJsonObject{{QStringLiteral("event"), QString::fromUtf8(name)}};
}

// The item's direction and both ends.
QJsonObject ItemEvent(const char *name, const TItemInfo &item)
{
    const TFtpInfo &f = item.FtpInfo;
    QJsonObject o = Event(name);
    o.insert(QStringLiteral("direction"), f.IsUpload ? QStringLiteral("upload") : QStringLiteral("download"));
    o.insert(QStringLiteral("remote"), f.RemoteText());
    o.insert(QStringLiteral("local"), f.LocalFile);
    // The size is the source side's: the local file for uploads, the remote one for downloads; a
    // negative size means unknown and leaves the key out.
    const qint64 size = f.IsUpload ? f.LocalSize : f.RemoteSize;
    if (size >= 0)
        o.insert(QStringLiteral("size"), size);
    return o;
}

QByteArray Line(const QJsonObject &o)
{
    // Compact output holds no line breaks, so each object fills exactly one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

void TCliEvents::Write(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed per line so events are not held back in the stdio buffer when stdout is a pipe.
    std::fflush(stdout);
}

void TCliEvents::Started(const TItemInfo &item)
{
    if (m_json)
        Write(Line(ItemEvent("started", item)));
}

void TCliEvents::Progress(const TItemInfo &item)
{
    if (!m_json)
        return;
    QJsonObject o = ItemEvent("progress", item);
    o.insert(QStringLiteral("percent"), item.Progress);
    // A negative speed is left out rather than printed.
    if (item.Speed >= 0)
        o.insert(QStringLiteral("speed"), qint64(item.Speed));
    Write(Line(o));
}

void TCliEvents::Completed(const TItemInfo &item)
{
    const TFtpInfo &f = item.FtpInfo;
    if (m_json) {
        QJsonObject o = ItemEvent("completed", item);
        o.insert(QStringLiteral("bytes"), item.BytesDone);
        // The "verified" key is always present: null when nothing was verified, else the Verified
        // text.
        o.insert(QStringLiteral("verified"), item.Verified.isEmpty() ? QJsonValue() : QJsonValue(item.Verified));
        Write(Line(o));
        return;
    }
    const QString text = f.IsUpload ? f.LocalFile + QStringLiteral(" -> ") + f.RemoteText()
                                    : f.RemoteText() + QStringLiteral(" -> ") + f.LocalFile;
    // In text form the verification joins the byte count: 1024 bytes with Verified "X" ends the
    // line in "(1024 bytes, X verified)".
    const QByteArray verified = item.Verified.isEmpty() ? QByteArray() : ", " + item.Verified.toLatin1() + " verified";
    Write((f.IsUpload ? "uploaded " : "downloaded ") + EscapeControls(text).toUtf8() + " (" +
          QByteArray::number(item.BytesDone) + " bytes" + verified + ")\n");
}

void TCliEvents::Skipped(const QString &file)
{
    if (m_json) {
        QJsonObject o = Event("skipped");
        o.insert(QStringLiteral("file"), file);
        Write(Line(o));
    } else {
        Write("skipped " + EscapeControls(file).toUtf8() + '\n');
    }
}

void TCliEvents::Failed(const TItemInfo &item, const QString &reason)
{
    // The text form goes to standard error with the command's other complaints.
    if (m_json) {
        QJsonObject o = ItemEvent("failed", item);
        o.insert(QStringLiteral("reason"), reason);
        Write(Line(o));
    }
}

void TCliEvents::Changed(const char *event, const char *side, const QString &path)
{
    if (m_json) {
        QJsonObject o = Event(event);
        o.insert(QStringLiteral("side"), QString::fromUtf8(side));
        o.insert(QStringLiteral("path"), path);
        Write(Line(o));
    } else {
        // Text form is the event, the side and the path, as in "deleted remote <path>".
        Write(QByteArray(event) + ' ' + side + ' ' + EscapeControls(path).toUtf8() + '\n');
    }
}

void TCliEvents::Planned(const char *action, const QString &from, const QString &to)
{
    if (m_json) {
        QJsonObject o = Event("planned");
        o.insert(QStringLiteral("action"), QString::fromUtf8(action));
        o.insert(QStringLiteral("path"), from);
        // "to" is written only when a target is given, so one-path actions have no "to" key.
        if (!to.isEmpty())
            o.insert(QStringLiteral("to"), to);
        Write(Line(o));
    } else {
        QByteArray line = "would " + QByteArray(action) + ' ' + EscapeControls(from).toUtf8();
        if (!to.isEmpty())
            line += " -> " + EscapeControls(to).toUtf8();
        Write(line + '\n');
    }
}

void TCliEvents::Summary(const TSummary &s)
{
    if (m_json) {
        QJsonObject o = Event("summary");
        o.insert(QStringLiteral("completed"), s.Completed);
        o.insert(QStringLiteral("skipped"), s.Skipped);
        o.insert(QStringLiteral("failed"), s.Failed);
        // Deleted stays -1 except for mirror runs, so other commands have no "deleted" key or
        // text.
        if (s.Deleted >= 0)
            o.insert(QStringLiteral("deleted"), s.Deleted);
        o.insert(QStringLiteral("bytes"), s.Bytes);
        o.insert(QStringLiteral("seconds"), s.Seconds);
        Write(Line(o));
        return;
    }
    QString text = QStringLiteral("%1 completed, %2 skipped, %3 failed").arg(s.Completed).arg(s.Skipped).arg(s.Failed);
    if (s.Deleted >= 0)
        text += QStringLiteral(", %1 deleted").arg(s.Deleted);
    // Seconds are shown with one decimal, so 12.34 prints as "12.3".
    text += QStringLiteral("; %1 in %2 s\n").arg(FormatSize(-1, s.Bytes), QString::number(s.Seconds, 'f', 1));
    Write(text.toUtf8());
}
