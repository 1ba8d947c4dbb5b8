/*
 * Turns selected or dropped items into the inputs of a transfer. PlanUpload expands local paths
 * into the folders to create and the files to send, and RelativeRemotePath maps each of them,
 * below the plan's base, to the server's form. The download side builds and parses
 * "path|size|date" rows and turns their packed DOS date into a day count.
 */
#include "transferitems.h"

#include "daycount.h"
#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

bool IsNumber(QStringView text)
{
    // The whole text must parse as a 64-bit integer; empty text fails.
    bool ok = false;
    (void)text.toLongLong(&ok);
    return ok;
}

void Walk(const QString &folder, TUploadPlan &plan)
{
    // Entries come sorted by name and include hidden and system files, so only folders are
    // filtered below.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // QFileInfo::isDir follows links, so a link to a folder lands here and is skipped,
            // while a link to a file goes to the file branch.
            if (entry.isSymLink() || entry.fileName().startsWith(QLatin1Char('.')))
                continue;
            // The folder is appended before it is walked, which keeps every folder ahead of its
            // contents.
            plan.Folders << entry.absoluteFilePath();
            Walk(entry.absoluteFilePath(), plan);
        } else {
            plan.Files.push_back({entry.absoluteFilePath(), entry.size()});
        }
    }
}

}  // namespace

QString UploadItemPath(const QString &item)
{
    const QStringList parts = item.split(QLatin1Char('|'));
    // "a|b|12|34" gives "a|b", while "a|12" stays whole because it has fewer than three parts.
    if (parts.size() >= 3 && IsNumber(parts[parts.size() - 1]) && IsNumber(parts[parts.size() - 2]))
        return parts.mid(0, parts.size() - 2).join(QLatin1Char('|'));
    return item;
}

TUploadPlan PlanUpload(const QStringList &items)
{
    TUploadPlan plan;
    for (const QString &item : items) {
        const QFileInfo info(QDir::cleanPath(UploadItemPath(item)));
        // Only the first item sets the base, even when that item is missing; items in other
        // folders fall back to their name.
        if (plan.LocalBase.isEmpty())
            plan.LocalBase = IncludeTrailingChar(info.absolutePath(), QLatin1Char('/'));
        if (!info.exists()) {
            plan.Missing << info.filePath();
        } else if (info.isDir()) {
            plan.Folders << info.absoluteFilePath();
            Walk(info.absoluteFilePath(), plan);
        } else {
            plan.Files.push_back({info.absoluteFilePath(), info.size()});
        }
    }
    return plan;
}

QByteArray RelativeRemotePath(const TUploadPlan &plan, const QString &localPath, const TNameCodec &names)
{
    // The prefix test is case-sensitive: with base "/home/u/", the path "/home/u/docs/a.txt" gives
    // "docs/a.txt".
    const QString relative = localPath.startsWith(plan.LocalBase) ? localPath.mid(plan.LocalBase.size())
                                                                   : QFileInfo(localPath).fileName();
    return names.RemoteName(relative);
}

QByteArray DownloadItemText(const QByteArray &remotePath, qint64 size, qint32 date)
{
    return remotePath + '|' + QByteArray::number(size) + '|' + QByteArray::number(date);
}

bool ParseDownloadItem(const QByteArray &text, TDownloadItem &item)
{
    const qsizetype dateBar = text.lastIndexOf('|');
    const qsizetype sizeBar = dateBar > 0 ? text.lastIndexOf('|', dateBar - 1) : -1;
    // This rejects text with fewer than two bars or an empty path: in "a|5|7" the bars sit at 1
    // and 3, but "|5|7" puts the size bar at 0.
    if (sizeBar <= 0)
        return false;
    bool sizeOk = false, dateOk = false;
    item.RemotePath = text.left(sizeBar);
    item.Size = text.mid(sizeBar + 1, dateBar - sizeBar - 1).toLongLong(&sizeOk);
    // Both fields are stored even when parsing fails, so the item may be partly filled on false.
    item.Date = text.mid(dateBar + 1).toInt(&dateOk);
    return sizeOk && dateOk;
}

double DosDateTimeToDays(qint32 packed)
{
    if (packed <= 0)
        return -1;
    const quint32 v = quint32(packed);
    // In the DOS layout the year since 1980 is in bits 25-31, the month in 21-24 and the day in
    // 16-20; the hour is in 11-15, the minute in 5-10, and seconds halved in 0-4. A zero month or
    // day makes the date invalid and gives -1.
    const QDate date(int(v >> 25) + 1980, int(v >> 21 & 15), int(v >> 16 & 31));
    const QTime time(int(v >> 11 & 31), int(v >> 5 & 63), int(v & 31) * 2);
    if (!date.isValid() || !time.isValid())
        return -1;
    return DateTimeToDays(QDateTime(date, time));
}
