/*
 * Reads and writes the queue file. ReadQueueFile checks the store header and tag, reads the
 * counted items in the layout the stored version picks, then the end marker, and reads the
 * connection extras behind it only when that marker matched. Loading prepares each item for a
 * fresh queue: states are mapped, tries are zeroed and numbers are reassigned. WriteQueueFile
 * always writes the newest layout, the fields in the order ReadItem reads them at that version,
 * followed by the extras record.
 */
#include "queuefile.h"

#include "connectionextras.h"
#include "pc1.h"
#include "programfolders.h"
#include "recordstream.h"
#include "tmyfilestream.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TND");
const QByteArray kTag = QByteArrayLiteral("QUEUE");
const QByteArray kExtensionTag = QByteArrayLiteral("TNQX");

// Each item's TLS mode and character set behind the end marker, when the record is whole;
// otherwise the items keep the defaults.
void ReadExtension(TRecordReader &r, std::vector<std::unique_ptr<TItemInfo>> &items)
{
    // When ReadConnectionExtras yields nothing, the extras test ends the loop at once and every
    // item keeps its defaults; otherwise indexing relies on one entry per item.
    const auto extras = ReadConnectionExtras(r, kExtensionTag, QUEUE_FILE_END, items.size(), TNameCodec::FindCharset);
    for (size_t i = 0; extras && i < items.size(); ++i) {
        items[i]->FtpInfo.Tls = (*extras)[i].Tls;
        items[i]->FtpInfo.Charset = (*extras)[i].Charset;
        items[i]->FtpInfo.Verify = (*extras)[i].Verify;
        items[i]->FtpInfo.Protocol = (*extras)[i].Protocol;
        items[i]->FtpInfo.KeyFile = (*extras)[i].KeyFile;
    }
}

QString ReadSecret(TRecordReader &r)
{
    // Secrets are stored as bytes enciphered with QueueKey and decoded back as UTF-8 text.
    return QString::fromUtf8(Pc1Decrypt(QueueKey, r.ReadString()));
}

quint8 FlagsFromElement(quint8 element)
{
    // Only values from ikDownload to ikMove map to a flag; any other byte adds nothing, so an
    // unknown kind is dropped without failing the read.
    return element >= ikDownload && element <= ikMove ? ItemFlag(TItemKind(element)) : 0;
}

qint32 LoadedState(qint32 stored)
{
    // A saved queue never loads as running: transfers in progress, waiting or being removed load
    // as stopped, and retry waits load as errors.
    switch (stored) {
    case qsDownloading:
    case qsUploading:
    case qsWaiting:
    case qsStopped:
    case qsRemoving:
        return qsStopped;
    case qsError:
    case qsRetryWait:
        return qsError;
    default:
        return stored;
    }
}

void ReadItem(TRecordReader &r, int version, TItemInfo &item)
{
    TFtpInfo &f = item.FtpInfo;
    // Fields added in later layouts are read only from their version on; for example, a version
    // 258 file has RemoteBase but no site tag, so Level becomes -1.
    if (version >= 259) {
        item.SiteTag.SiteId = r.ReadInt32();
        item.SiteTag.Level = r.ReadInt32();
        item.SiteTag.Name = r.ReadText();
    } else {
        item.SiteTag.Level = -1;
    }
    f.Host = r.ReadText();
    f.RemoteFile = r.ReadString();
    if (version >= 258)
        f.RemoteBase = r.ReadString();
    f.UserName = r.ReadText();
    f.Password = ReadSecret(r);
    f.Port = r.ReadText();
    f.ProxyHost = r.ReadText();
    f.ProxyPort = r.ReadText();
    f.ProxyUser = r.ReadText();
    f.ProxyPassword = ReadSecret(r);
    f.LocalFile = r.ReadText();
    // Before 260, sizes were unsigned 32-bit, and widening to qint64 keeps values up to 4294967295
    // positive.
    f.LocalSize = version >= 260 ? r.ReadInt64() : qint64(r.ReadUInt32());
    f.Passive = r.ReadByte() != 0;
    f.Binary = r.ReadByte() != 0;
    f.RemoteSize = version >= 260 ? r.ReadInt64() : qint64(r.ReadUInt32());
    if (version >= 261)
        f.RemoteDate = r.ReadDouble();
    f.ServerResumes = r.ReadByte() != 0;
    f.ReplaceMode = r.ReadByte();
    // From 264 on, a count of kind bytes comes first and each byte adds its flag; older files hold
    // one kind byte, which sets the flags outright.
    if (version >= 264) {
        const quint8 count = r.ReadByte();
        for (int i = 0; i < count; ++i)
            item.ItemFlags |= FlagsFromElement(r.ReadByte());
    } else {
        item.ItemFlags = FlagsFromElement(r.ReadByte());
    }
    item.Progress = r.ReadInt32();
    item.State = r.ReadInt32();
    item.ItemNo = r.ReadInt32();
    item.Tries = r.ReadInt32();
    item.StartCount = r.ReadInt32();
    item.Reserved1 = r.ReadInt32();
    item.Reserved2 = r.ReadInt64();
    item.Reserved3 = r.ReadInt64();
    // Before 259, seconds were stored as a whole-number int32.
    item.Seconds = version >= 259 ? r.ReadDouble() : double(r.ReadInt32());
    item.Reserved4 = r.ReadInt32();
    if (version >= 262)
        f.ProxyType = r.ReadInt32();
    if (version >= 263)
        f.NoProxy = r.ReadByte() != 0;

    // IsUpload and IsDir are derived, not stored: a download is a folder when its remote name ends
    // in '/', an upload when its local name does; with neither flag, IsDir is left as it was.
    f.IsUpload = HasItemFlag(item.ItemFlags, ikUpload);
    if (HasItemFlag(item.ItemFlags, ikDownload))
        f.IsDir = f.RemoteFile.endsWith('/');
    else if (f.IsUpload)
        f.IsDir = f.LocalFile.endsWith(u'/');
    // Tries restart from 0 on every load, whatever the file held.
    item.Tries = 0;
    item.State = LoadedState(item.State);
}

void WriteSecret(TRecordWriter &w, const QString &text)
{
    w.WriteString(Pc1Encrypt(QueueKey, text.toUtf8()));
}

void WriteItem(TRecordWriter &w, const TItemInfo &item)
{
    const TFtpInfo &f = item.FtpInfo;
    w.WriteInt32(item.SiteTag.SiteId);
    w.WriteInt32(item.SiteTag.Level);
    w.WriteText(item.SiteTag.Name);
    w.WriteText(f.Host);
    w.WriteString(f.RemoteFile);
    w.WriteString(f.RemoteBase);
    w.WriteText(f.UserName);
    WriteSecret(w, f.Password);
    w.WriteText(f.Port);
    w.WriteText(f.ProxyHost);
    w.WriteText(f.ProxyPort);
    w.WriteText(f.ProxyUser);
    WriteSecret(w, f.ProxyPassword);
    w.WriteText(f.LocalFile);
    w.WriteInt64(f.LocalSize);
    w.WriteByte(f.Passive ? 1 : 0);
    w.WriteByte(f.Binary ? 1 : 0);
    w.WriteInt64(f.RemoteSize);
    w.WriteDouble(f.RemoteDate);
    w.WriteByte(f.ServerResumes ? 1 : 0);
    w.WriteByte(f.ReplaceMode);
    // Kinds go out in the fixed order download, upload, move, one byte each, with the count first,
    // in the version 264 form ReadItem expects.
    QByteArray elements;
    for (TItemKind kind : {ikDownload, ikUpload, ikMove}) {
        if (HasItemFlag(item.ItemFlags, kind))
            elements.append(char(kind));
    }
    w.WriteByte(quint8(elements.size()));
    for (char element : elements)
        w.WriteByte(quint8(element));
    w.WriteInt32(item.Progress);
    w.WriteInt32(item.State);
    w.WriteInt32(item.ItemNo);
    w.WriteInt32(item.Tries);
    w.WriteInt32(item.StartCount);
    w.WriteInt32(item.Reserved1);
    w.WriteInt64(item.Reserved2);
    w.WriteInt64(item.Reserved3);
    w.WriteDouble(item.Seconds);
    w.WriteInt32(item.Reserved4);
    w.WriteInt32(f.ProxyType);
    w.WriteByte(f.NoProxy ? 1 : 0);
}

}  // namespace

QString QueueFileErrorText()
{
    return QStringLiteral("打开队列数据文件错误!");
}

bool QueueFileWantsErrorBox(TQueueFileResult result)
{
    return result == TQueueFileResult::BadMagic || result == TQueueFileResult::BadEnd;
}

QString DefaultQueueFileName()
{
    return ProgramFolders().ProfileFolder + QStringLiteral("Tarnel.QFL");
}

TQueueFileContents LoadQueueFile(const QString &fileName)
{
    // A missing file, or one that cannot be opened, gives default contents whose result is NoFile.
    if (!QFileInfo::exists(fileName))
        return {};
    try {
        TMyFileStream stream(fileName, fmOpenRead);
        return ReadQueueFile(stream.Device());
    } catch (const EFOpenError &) {
        return {};
    }
}

TQueueFileContents ReadQueueFile(QIODevice &device)
{
    TQueueFileContents contents;
    TRecordReader r(device);
    const std::optional<quint16> stored = ReadStoreHeader(r, kMagic);
    if (!stored) {
        contents.Result = TQueueFileResult::BadMagic;
        return contents;
    }
    contents.Version = *stored;
    // The tag is five raw bytes, and a short read also counts as a bad tag.
    if (r.ReadRaw(5) != kTag || r.Failed()) {
        contents.Result = TQueueFileResult::BadTag;
        return contents;
    }
    const qint32 count = r.ReadInt32();
    // Newer files are read as the newest layout we know; no older layout than 256 exists.
    const int version = std::clamp<int>(contents.Version, 256, QUEUE_FILE_VERSION);
    for (qint32 i = 0; i < count && !r.Failed(); ++i) {
        auto item = std::make_unique<TItemInfo>();
        // An item that fails part-way is dropped; the items read before it stay.
        ReadItem(r, version, *item);
        if (r.Failed())
            break;
        // ItemNo becomes the item's position in the list, replacing the stored number.
        item->ItemNo = qint32(contents.Items.size());
        contents.Items.push_back(std::move(item));
    }
    const quint32 end = r.ReadUInt32();
    // BadEnd covers both a wrong marker and a failed read, including a file cut off inside the
    // items.
    contents.Result = !r.Failed() && end == QUEUE_FILE_END ? TQueueFileResult::Loaded : TQueueFileResult::BadEnd;
    if (contents.Result == TQueueFileResult::Loaded)
        ReadExtension(r, contents.Items);
    return contents;
}

bool SaveQueueFile(const QString &fileName, const std::vector<const TItemInfo *> &items)
{
    TMyFileStream stream(fileName, fmCreate, TMyFileStream::Access::Private);
    // The && keeps Commit from running after a failed write.
    return WriteQueueFile(stream.Device(), items) && stream.Commit();
}

bool WriteQueueFile(QIODevice &device, const std::vector<const TItemInfo *> &items)
{
    TRecordWriter w(device);
    // The tag goes out byte by byte, as the five raw bytes ReadQueueFile compares.
    WriteStoreHeader(w, kMagic, QUEUE_FILE_VERSION);
    for (char c : kTag)
        w.WriteByte(quint8(c));
    w.WriteInt32(qint32(items.size()));
    // The extras are collected in item order so that the record after the end marker matches the
    // items by index.
    std::vector<TConnectionExtras> extras;
    extras.reserve(items.size());
    for (const TItemInfo *item : items) {
        WriteItem(w, *item);
        TConnectionExtras &e = extras.emplace_back();
        e.Tls = item->FtpInfo.Tls;
        e.Charset = item->FtpInfo.Charset;
        e.Verify = item->FtpInfo.Verify;
        e.Protocol = item->FtpInfo.Protocol;
        e.KeyFile = item->FtpInfo.KeyFile;
    }
    w.WriteUInt32(QUEUE_FILE_END);
    WriteConnectionExtras(w, kExtensionTag, QUEUE_FILE_END, extras);
    // One check of Failed at the end covers every write above.
    return !w.Failed();
}

TItemStatus LoadedItemStatus(qint32 state)
{
    // This runs on the state after LoadedState; for example, a stored qsRetryWait loads as qsError
    // and so shows Failed, and states not listed show no status.
    switch (state) {
    case qsDownloaded:
    case qsUploaded:
        return TItemStatus::Done;
    case qsStopped:
        return TItemStatus::StoppedEarlier;
    case qsError:
        return TItemStatus::Failed;
    default:
        return TItemStatus::None;
    }
}
