#pragma once
// The texts and file lists a transfer is prepared from.
#include "tnamecodec.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

struct TUploadFile {
    QString Path;
    qint64 Size = 0;
};

// What an upload of local files and folders consists of.
struct TUploadPlan {
    QString LocalBase;              // the folder of the first item, ending in "/"
    QStringList Folders;            // every folder to create on the server, each before what it holds
    std::vector<TUploadFile> Files;
    QStringList Missing;            // items that no longer exist
};

// The local path of an upload item; a dropped text may carry "|size|date" after it.
QString UploadItemPath(const QString &item);

// Walks the items: a folder is followed by everything in it, except folders whose name begins
// with "." (with all they hold) and links to folders, which are not followed.
TUploadPlan PlanUpload(const QStringList &items);

// The server's form of a path below the plan's local base, in the server's character set; an
// item outside the base goes by its name.
QByteArray RelativeRemotePath(const TUploadPlan &plan, const QString &localPath, const TNameCodec &names);

// One remote row to download: "path|size|date", a folder's path ending in "/".
struct TDownloadItem {
    QByteArray RemotePath;
    qint64 Size = 0;
    qint32 Date = 0;  // packed DOS date-time, 0 when unknown
    bool IsDir() const { return RemotePath.endsWith('/'); }
};

QByteArray DownloadItemText(const QByteArray &remotePath, qint64 size, qint32 date);
// The size and the date are the last two fields, so a name holding "|" stays whole.
bool ParseDownloadItem(const QByteArray &text, TDownloadItem &item);

// A packed DOS date-time as a day count; -1 for 0 and below.
double DosDateTimeToDays(qint32 packed);
