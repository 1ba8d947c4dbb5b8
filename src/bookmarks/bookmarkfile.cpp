/*
 * Reads and writes the bookmark list as a record stream: a store header with the magic and
 * version, the count, one record per bookmark, then an end marker. LoadBookmarks and SaveBookmarks
 * wrap ReadBookmarks and WriteBookmarks with opening the file, catching its open or create error,
 * and the ".bad" copy. User name, password and site name pass through EncryptPassword on write and
 * DecryptPassword on read; the other strings are stored as text. Ids are never stored: reading
 * gives each bookmark its file position, and NewBookmarkId and FindBookmark work on those ids.
 */
#include "bookmarkfile.h"

#include "pc1.h"
#include "programfolders.h"
#include "recordstream.h"
#include "tmyfilestream.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace {
const QByteArray kMagic = QByteArrayLiteral("TNBM");
}  // namespace

QString DefaultBookmarkFileName()
{
    return ProgramFolders().ProfileFolder + QStringLiteral("Tarnel.BMF");
}

bool LoadBookmarks(const QString &fileName, TBookmarkList &list)
{
    // A missing file is no error worth keeping: it returns false before anything is opened, so no
    // ".bad" copy is made.
    if (!QFileInfo::exists(fileName))
        return false;
    bool read = false;
    try {
        TMyFileStream stream(fileName, fmOpenRead);
        read = ReadBookmarks(stream.Device(), list);
    } catch (const EFOpenError &) {
        return false;
    }
    if (!read) {
        // The list is saved over the file at exit; keep what could not be read for the user.
        const QString bad = fileName + QStringLiteral(".bad");
        // An earlier ".bad" copy is removed first so the copy below replaces it rather than
        // failing on an existing target.
        QFile::remove(bad);
        QFile::copy(fileName, bad);
    }
    return read;
}

bool ReadBookmarks(QIODevice &device, TBookmarkList &list)
{
    TRecordReader r(device);
    if (!ReadStoreHeader(r, kMagic))  // the version is not checked
        return false;
    // A count of zero or less runs no iteration, and the loop also stops at the first failed read.
    const qint32 count = r.ReadInt32();
    for (qint32 i = 0; i < count && !r.Failed(); ++i) {
        auto item = std::make_unique<TFtpBookmarkItem>();
        // The id is the record's position in the file, so ids read from one file run 0, 1, 2, ...
        // in file order.
        item->Id = i;
        item->IsLocal = r.ReadByte() != 0;
        item->Name = r.ReadText();
        item->Host = r.ReadText();
        item->UserName = QString::fromUtf8(DecryptPassword(r.ReadString()));
        item->Password = QString::fromUtf8(DecryptPassword(r.ReadString()));
        item->Port = r.ReadInt32();
        item->Path = r.ReadText();
        item->SiteName = QString::fromUtf8(DecryptPassword(r.ReadString()));
        // A record cut off part way is dropped whole; the records before it stay in the list.
        if (!r.Failed())
            list.push_back(std::move(item));
    }
    // Success depends only on the header and the records; the end marker that WriteBookmarks
    // writes is not read back here.
    return !r.Failed();
}

bool SaveBookmarks(const QString &fileName, const TBookmarkList &list)
{
    try {
        TMyFileStream stream(fileName, fmCreate, TMyFileStream::Access::Private);
        // Commit is called only after WriteBookmarks reported no failed write, because && stops at
        // the first false.
        return WriteBookmarks(stream.Device(), list) && stream.Commit();
    } catch (const EFCreateError &) {
        return false;
    }
}

bool WriteBookmarks(QIODevice &device, const TBookmarkList &list)
{
    TRecordWriter w(device);
    WriteStoreHeader(w, kMagic, BOOKMARK_FILE_VERSION);
    // The count goes first so the reader knows how many records follow.
    w.WriteInt32(qint32(list.size()));
    for (const auto &item : list) {
        w.WriteByte(item->IsLocal ? 1 : 0);
        w.WriteText(item->Name);
        w.WriteText(item->Host);
        w.WriteString(EncryptPassword(item->UserName.toUtf8()));
        w.WriteString(EncryptPassword(item->Password.toUtf8()));
        w.WriteInt32(item->Port);
        w.WriteText(item->Path);
        w.WriteString(EncryptPassword(item->SiteName.toUtf8()));
    }
    w.WriteUInt32(BOOKMARK_FILE_END);
    return !w.Failed();
}

// Scans for the smallest free id from 0: with ids {0, 1, 3} in use, 0 and 1 are taken and 2 is
// returned; an empty list gives 0.
qint32 NewBookmarkId(const TBookmarkList &list)
{
    QSet<qint32> used;
    for (const auto &item : list)
        used.insert(item->Id);
    qint32 id = 0;
    while (used.contains(id))
        ++id;
    return id;
}

// Linear search by id; returns nullptr when no bookmark has it, and the list keeps ownership of
// the returned item.
TFtpBookmarkItem *FindBookmark(const TBookmarkList &list, qint32 id)
{
    for (const auto &item : list) {
        if (item->Id == id)
            return item.get();
    }
    return nullptr;
}
