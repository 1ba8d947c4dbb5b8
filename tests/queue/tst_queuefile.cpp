/*
 * Tests the queue file reader and writer without trusting either to check the other. HandMadeFile
 * builds a queue file byte by byte for any format version, ReadQueueFile parses bytes from an
 * in-memory buffer, and the writer's output is compared against the hand-made layout. SampleItem
 * gives every stored field a distinct, non-default value, so a field read from the wrong place
 * changes a compared value. The tests cover round trips through real files, how stored states map
 * on load, every older version and a newer one, damaged tags and end markers, cuts at every
 * offset, oversized counts, and a save that fails partway.
 */
#include "pc1.h"
#include "queuefile.h"
#include "recordstream.h"
#include "tfilesizelimit.h"
#include "tmyfilestream.h"
#include "ttempprofile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <limits>

namespace {

// Sizes above 2^32 exercise the 64-bit size fields and show the truncation of pre-260 layouts. The
// non-ASCII site name and local path pass through the UTF-8 conversion on both sides. The flags
// default to the download flag alone.
TItemInfo SampleItem(const QByteArray &remoteFile, quint8 flags = ItemFlag(ikDownload))
{
    TItemInfo item;
    item.SiteTag.SiteId = 17;
    item.SiteTag.Level = 2;
    item.SiteTag.Name = QStringLiteral("站点");
    TFtpInfo &f = item.FtpInfo;
    f.Host = QStringLiteral("ftp.example.com");
    f.RemoteFile = remoteFile;
    f.RemoteBase = "/pub/";
    f.UserName = QStringLiteral("bob");
    f.Password = QStringLiteral("s3cret");
    f.Port = QStringLiteral("21");
    f.ProxyType = 6;
    f.ProxyHost = QStringLiteral("proxy");
    f.ProxyPort = QStringLiteral("8021");
    f.ProxyUser = QStringLiteral("pu");
    f.ProxyPassword = QStringLiteral("pp");
    f.NoProxy = true;
    f.LocalFile = QStringLiteral("/home/bob/下载/file.bin");
    f.LocalSize = 6'000'000'000;
    f.Passive = true;
    f.Binary = true;
    f.RemoteSize = 7'000'000'000;
    f.RemoteDate = 46000.25;
    f.ServerResumes = true;
    f.ReplaceMode = 3;
    item.ItemFlags = flags;
    item.Progress = 40;
    item.BytesDone = 1234;  // not stored
    item.State = qsStopped;
    item.ItemNo = 99;
    item.Tries = 2;
    item.StartCount = 5;
    item.Reserved1 = -1;
    // Every byte differs, so any reordering of the eight bytes changes the value read back.
    item.Reserved2 = 0x0102030405060708;
    item.Reserved3 = -2;
    item.Reserved4 = 77;
    item.Seconds = 42.5;
    return item;
}

// A queue file of the given version, byte by byte from the format table.
QByteArray HandMadeFile(int version, const QList<TItemInfo> &items, qint32 count = -1, quint32 end = 0xBB4A41AB)
{
    // A count of -1 writes items.size(). Another count, or another end value, lets a test build a
    // file whose header or end marker disagrees with its items.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TRecordWriter w(buffer);
    // The header is three tag bytes at offsets 0 to 2, the 16-bit version at 3 and 4, a zero
    // 32-bit field at 5 to 8, and a second tag at 9 to 13. The 32-bit item count starts at offset
    // 14.
    for (char c : QByteArray("TND"))
        w.WriteByte(quint8(c));
    w.WriteWord(quint16(version));
    w.WriteInt32(0);
    for (char c : QByteArray("QUEUE"))
        w.WriteByte(quint8(c));
    w.WriteInt32(count < 0 ? qint32(items.size()) : count);
    for (const TItemInfo &item : items) {
        const TFtpInfo &f = item.FtpInfo;
        // Each version adds fields: 258 adds RemoteBase, 259 the site tag and fractional Seconds,
        // 260 64-bit sizes, 261 RemoteDate, 262 ProxyType, 263 NoProxy, and 264 a count byte
        // before the flag elements.
        if (version >= 259) {
            w.WriteInt32(item.SiteTag.SiteId);
            w.WriteInt32(item.SiteTag.Level);
            w.WriteString(item.SiteTag.Name.toUtf8());
        }
        w.WriteString(f.Host.toUtf8());
        w.WriteString(f.RemoteFile);
        if (version >= 258)
            w.WriteString(f.RemoteBase);
        w.WriteString(f.UserName.toUtf8());
        // Both passwords go through Pc1Encrypt with QueueKey, so the reader must undo it to return
        // the plain text that olderVersions checks.
        w.WriteString(Pc1Encrypt(QueueKey, f.Password.toUtf8()));
        w.WriteString(f.Port.toUtf8());
        w.WriteString(f.ProxyHost.toUtf8());
        w.WriteString(f.ProxyPort.toUtf8());
        w.WriteString(f.ProxyUser.toUtf8());
        w.WriteString(Pc1Encrypt(QueueKey, f.ProxyPassword.toUtf8()));
        w.WriteString(f.LocalFile.toUtf8());
        // Before 260 the cast keeps the low 32 bits: 6,000,000,000 is stored as 1,705,032,704.
        if (version >= 260)
            w.WriteInt64(f.LocalSize);
        else
            w.WriteUInt32(quint32(f.LocalSize));
        w.WriteByte(f.Passive);
        w.WriteByte(f.Binary);
        if (version >= 260)
            w.WriteInt64(f.RemoteSize);
        else
            w.WriteUInt32(quint32(f.RemoteSize));
        if (version >= 261)
            w.WriteDouble(f.RemoteDate);
        w.WriteByte(f.ServerResumes);
        w.WriteByte(f.ReplaceMode);
        QByteArray elements;
        // Lists the numbers 1 to 3 whose bits are set in ItemFlags, ignoring bit 0. For example,
        // flags 0b1010 give the elements 1 and 3.
        for (quint8 element = 1; element <= 3; ++element) {
            if (item.ItemFlags & (1u << element))
                elements.append(char(element));
        }
        if (version >= 264) {
            w.WriteByte(quint8(elements.size()));
            for (char e : elements)
                w.WriteByte(quint8(e));
        } else {
            // This requires at least one of bits 1 to 3 to be set. Any element after the first is
            // dropped.
            w.WriteByte(quint8(elements.at(0)));  // older files hold one element
        }
        w.WriteInt32(item.Progress);
        w.WriteInt32(item.State);
        w.WriteInt32(item.ItemNo);
        w.WriteInt32(item.Tries);
        w.WriteInt32(item.StartCount);
        w.WriteInt32(item.Reserved1);
        w.WriteInt64(item.Reserved2);
        w.WriteInt64(item.Reserved3);
        // Before 259 the cast truncates: 42.5 is stored as 42, which is why olderVersions uses
        // whole seconds there.
        if (version >= 259)
            w.WriteDouble(item.Seconds);
        else
            w.WriteInt32(qint32(item.Seconds));
        w.WriteInt32(item.Reserved4);
        if (version >= 262)
            w.WriteInt32(f.ProxyType);
        if (version >= 263)
            w.WriteByte(f.NoProxy);
    }
    // A value other than the default makes the reader report BadEnd after the items it has parsed.
    w.WriteUInt32(end);
    return buffer.data();
}

// Parses through a read-only buffer, so no file system is involved.
TQueueFileContents Read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadQueueFile(buffer);
}

// The pointers stay valid because items outlives the write. A failed write ends the whole test run
// through qFatal.
QByteArray Written(const QList<TItemInfo> &items)
{
    std::vector<const TItemInfo *> pointers;
    for (const TItemInfo &item : items)
        pointers.push_back(&item);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!WriteQueueFile(buffer, pointers))
        qFatal("write failed");
    return buffer.data();
}

// Returns an empty array when the file cannot be opened, so a later comparison fails instead of
// crashing.
QByteArray FileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// QTest runs each private slot as a test, and a slot with a _data twin once per data row.
class TestQueueFile : public QObject {
    Q_OBJECT

private slots:
    void emptyQueueWritesHeaderAndEndMarker()
    {
        // After the end marker comes a second record, the same extension record
        // connectionExtension checks, here with no items, closed by the same end value.
        QCOMPARE(Written({}).toHex(' '),
                 QByteArray("54 4e 44 08 01 00 00 00 00 51 55 45 55 45 00 00 00 00 ab 41 4a bb "
                            "54 4e 51 58 02 00 00 00 00 00 ab 41 4a bb"));
    }

    void writerFollowsTheFormatTable()
    {
        const QList<TItemInfo> items = {SampleItem("/pub/a.bin", ItemFlag(ikDownload) | ItemFlag(ikMove)),
                                        SampleItem("/pub/b.bin", ItemFlag(ikUpload))};
        // The writer appends its extension record, so only the first size*3-1 hex characters are
        // compared. Each byte takes two digits and a space, minus the last space: 10 bytes give 29
        // characters.
        QCOMPARE(Written(items).toHex(' ').left(HandMadeFile(264, items).size() * 3 - 1),
                 HandMadeFile(264, items).toHex(' '));
    }

    // Each item's TLS mode, character set, verification and protocol follow the end marker, in the record the site
    // file uses too: the items before it are laid out as ever, the settings survive loading
    // and saving again, and a file without a fitting record loads with TLS off and auto names.
    void connectionExtension()
    {
        // RemoteFile is a byte array, so these raw bytes are written unchanged next to the Charset
        // name.
        TItemInfo gbk = SampleItem("/pub/\xd6\xd0.txt");
        gbk.FtpInfo.Tls = TTlsMode::Required;
        gbk.FtpInfo.Charset = QStringLiteral("GBK");
        gbk.FtpInfo.Verify = false;
        const TItemInfo plain = SampleItem("/pub/b.bin");
        const QByteArray described = HandMadeFile(264, {gbk, plain});
        const QByteArray bytes = Written({gbk, plain});
        // The 264 layout must be an exact prefix of the writer's output, so older readers still
        // find every item and the end marker.
        QCOMPARE(bytes.left(described.size()), described);
        // The extension is exactly these bytes and closes with the same end value as the main
        // part.
        QCOMPARE(bytes.mid(described.size()).toHex(' '),
                 QByteArray("54 4e 51 58 04 00 02 00 00 00 0a 00 02 03 00 47 42 4b 00 00 00 00 07 00 00 00 00 00 00 00 01 "
                            "ab 41 4a bb"));

        TQueueFileContents read = Read(bytes);
        // The first pass checks the written file. The second checks a file written again from the
        // loaded items, so the settings must survive a second save.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(read.Result, TQueueFileResult::Loaded);
            QCOMPARE(read.Items.size(), size_t(2));
            QCOMPARE(read.Items[0]->FtpInfo.Tls, TTlsMode::Required);
            QCOMPARE(read.Items[0]->FtpInfo.Charset, QStringLiteral("GBK"));
            QVERIFY(!read.Items[0]->FtpInfo.Verify);
            QVERIFY(read.Items[1]->FtpInfo.Verify);
            QCOMPARE(read.Items[1]->FtpInfo.Tls, TTlsMode::Off);
            QCOMPARE(read.Items[1]->FtpInfo.Charset, QString());
            // The read at the end of the second pass is not checked.
            read = Read(Written({*read.Items[0], *read.Items[1]}));
        }

        // An SFTP item keeps its protocol and key file.
        TItemInfo sftp = SampleItem("/pub/c.bin");
        sftp.FtpInfo.Protocol = TProtocol::Sftp;
        sftp.FtpInfo.KeyFile = QStringLiteral("/k/id_ed25519");
        read = Read(Written({plain, sftp}));
        QCOMPARE(read.Items.size(), size_t(2));
        QCOMPARE(read.Items[0]->FtpInfo.Protocol, TProtocol::Ftp);
        QCOMPARE(read.Items[1]->FtpInfo.Protocol, TProtocol::Sftp);
        QCOMPARE(read.Items[1]->FtpInfo.KeyFile, QStringLiteral("/k/id_ed25519"));

        // This covers a file with no extension, and a one-item file followed by the extension of a
        // two-item file. The extension does not fit the item count, so it is ignored and the
        // defaults stay.
        const QByteArray one = HandMadeFile(264, {gbk});
        for (const QByteArray &file : {one, one + bytes.mid(described.size())}) {
            read = Read(file);
            QCOMPARE(read.Result, TQueueFileResult::Loaded);
            QCOMPARE(read.Items.at(0)->FtpInfo.Tls, TTlsMode::Off);
            QCOMPARE(read.Items.at(0)->FtpInfo.Charset, QString());
        }
    }

    void roundTripKeepsStoredFields()
    {
        TTempProfile profile;
        StartProgramFolders();
        // The default queue file must lie in the temporary profile folder, so the test never
        // touches a real one.
        QCOMPARE(DefaultQueueFileName(), profile.FilePath(QStringLiteral("Tarnel.QFL")));
        TItemInfo moved = SampleItem("/pub/a.bin", ItemFlag(ikDownload) | ItemFlag(ikMove));
        moved.FtpInfo.MoveSource = true;
        moved.State = qsDownloading;
        const TItemInfo upload = SampleItem("/pub/b.bin", ItemFlag(ikUpload));
        QVERIFY(SaveQueueFile(DefaultQueueFileName(), {&moved, &upload}));
        // The saved file holds the encrypted passwords and must grant no permission to group or
        // others.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(DefaultQueueFileName()).permissions() & others, QFile::Permissions());

        const TQueueFileContents read = LoadQueueFile(DefaultQueueFileName());
        QCOMPARE(read.Result, TQueueFileResult::Loaded);
        // A fresh save carries the writer's current version.
        QCOMPARE(read.Version, QUEUE_FILE_VERSION);
        QCOMPARE(read.Items.size(), size_t(2));
        for (size_t i = 0; i < 2; ++i) {
            const TItemInfo &original = i == 0 ? moved : upload;
            const TItemInfo &item = *read.Items[i];
            QVERIFY(item.SiteTag == original.SiteTag);
            const TFtpInfo &f = item.FtpInfo;
            const TFtpInfo &o = original.FtpInfo;
            QCOMPARE(f.Host, o.Host);
            QCOMPARE(f.RemoteFile, o.RemoteFile);
            QCOMPARE(f.RemoteBase, o.RemoteBase);
            QCOMPARE(f.UserName, o.UserName);
            QCOMPARE(f.Password, o.Password);
            QCOMPARE(f.Port, o.Port);
            QCOMPARE(f.ProxyType, o.ProxyType);
            QCOMPARE(f.ProxyHost, o.ProxyHost);
            QCOMPARE(f.ProxyPort, o.ProxyPort);
            QCOMPARE(f.ProxyUser, o.ProxyUser);
            QCOMPARE(f.ProxyPassword, o.ProxyPassword);
            QCOMPARE(f.NoProxy, o.NoProxy);
            QCOMPARE(f.LocalFile, o.LocalFile);
            QCOMPARE(f.LocalSize, o.LocalSize);
            QCOMPARE(f.Passive, o.Passive);
            QCOMPARE(f.Binary, o.Binary);
            QCOMPARE(f.RemoteSize, o.RemoteSize);
            QCOMPARE(f.RemoteDate, o.RemoteDate);
            QCOMPARE(f.ServerResumes, o.ServerResumes);
            QCOMPARE(f.ReplaceMode, o.ReplaceMode);
            QCOMPARE(f.IsDir, false);
            QCOMPARE(item.ItemFlags, original.ItemFlags);
            QCOMPARE(item.Progress, original.Progress);
            QCOMPARE(item.StartCount, original.StartCount);
            QCOMPARE(item.Reserved1, original.Reserved1);
            QCOMPARE(item.Reserved2, original.Reserved2);
            QCOMPARE(item.Reserved3, original.Reserved3);
            QCOMPARE(item.Reserved4, original.Reserved4);
            QCOMPARE(item.Seconds, original.Seconds);
            QCOMPARE(item.ItemNo, qint32(i));  // numbered afresh
            // Tries is reset to 0 on load. The downloading state of the first item comes back as
            // stopped.
            QCOMPARE(item.Tries, 0);
            QCOMPARE(item.State, qsStopped);
        }
        // The move mark survives; the move of the local source does not.
        QVERIFY(HasItemFlag(read.Items[0]->ItemFlags, ikMove));
        // MoveSource is not stored. IsUpload is derived from the item flags when the file is
        // loaded.
        QCOMPARE(read.Items[0]->FtpInfo.MoveSource, false);
        QCOMPARE(read.Items[0]->FtpInfo.IsUpload, false);
        QCOMPARE(read.Items[1]->FtpInfo.IsUpload, true);
    }

    // Each row gives a stored state, the state after loading, and what LoadedItemStatus reports
    // for it. Active and waiting states come back stopped, retry wait comes back as error, and an
    // unknown value such as 42 passes through with status None.
    void storedStates_data()
    {
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<qint32>("loaded");
        QTest::addColumn<TItemStatus>("status");
        const TItemStatus stopped = TItemStatus::StoppedEarlier;
        const TItemStatus done = TItemStatus::Done;
        const TItemStatus none = TItemStatus::None;
        QTest::newRow("new") << qint32(qsNew) << qint32(qsNew) << none;
        QTest::newRow("downloading") << qint32(qsDownloading) << qint32(qsStopped) << stopped;
        QTest::newRow("uploading") << qint32(qsUploading) << qint32(qsStopped) << stopped;
        QTest::newRow("downloaded") << qint32(qsDownloaded) << qint32(qsDownloaded) << done;
        QTest::newRow("uploaded") << qint32(qsUploaded) << qint32(qsUploaded) << done;
        QTest::newRow("searching") << qint32(qsSearching) << qint32(qsSearching) << none;
        QTest::newRow("waiting") << qint32(qsWaiting) << qint32(qsStopped) << stopped;
        QTest::newRow("stopped") << qint32(qsStopped) << qint32(qsStopped) << stopped;
        QTest::newRow("removing") << qint32(qsRemoving) << qint32(qsStopped) << stopped;
        QTest::newRow("error") << qint32(qsError) << qint32(qsError) << TItemStatus::Failed;
        QTest::newRow("retry wait") << qint32(qsRetryWait) << qint32(qsError) << TItemStatus::Failed;
        QTest::newRow("unknown") << 42 << 42 << none;
    }

    void storedStates()
    {
        QFETCH(qint32, stored);
        QFETCH(qint32, loaded);
        QFETCH(TItemStatus, status);
        TItemInfo item = SampleItem("/a");
        item.State = stored;
        // Each row stores its state in a 264 file holding one item.
        const TQueueFileContents read = Read(HandMadeFile(264, {item}));
        QCOMPARE(read.Items.at(0)->State, loaded);
        QCOMPARE(LoadedItemStatus(read.Items.at(0)->State), status);
    }

    void olderVersions_data()
    {
        QTest::addColumn<int>("version");
        // Covers every known version, plus 300, which is newer than any known layout.
        for (int version = 256; version <= 264; ++version)
            QTest::addRow("%d", version) << version;
        QTest::newRow("newer") << 300;
    }

    void olderVersions()
    {
        QFETCH(int, version);
        TItemInfo stored = SampleItem("/pub/a.bin", ItemFlag(ikUpload));
        if (version < 259)
            stored.Seconds = 42;  // whole seconds before 259
        // A version above 264 is built in the 264 layout and then relabelled, so the reader must
        // read unknown newer versions with the newest layout.
        QByteArray bytes = HandMadeFile(std::min(version, 264), {stored});
        // The version sits at offsets 3 and 4, low byte first: 300 becomes 0x2C then 0x01.
        bytes[3] = char(version & 0xFF);  // a newer file in the newest layout we know
        bytes[4] = char(version >> 8);
        const TQueueFileContents read = Read(bytes);
        QCOMPARE(read.Result, TQueueFileResult::Loaded);
        QCOMPARE(read.Version, quint16(version));
        const TItemInfo &item = *read.Items.at(0);
        const TFtpInfo &f = item.FtpInfo;

        QCOMPARE(f.Host, stored.FtpInfo.Host);
        // The passwords come back in plain text whatever the version.
        QCOMPARE(f.Password, QStringLiteral("s3cret"));
        QCOMPARE(f.ProxyPassword, QStringLiteral("pp"));
        QCOMPARE(f.LocalFile, stored.FtpInfo.LocalFile);
        QCOMPARE(item.ItemFlags, ItemFlag(ikUpload));
        QCOMPARE(f.IsUpload, true);
        QCOMPARE(item.StartCount, 5);
        QCOMPARE(item.Reserved4, 77);
        QCOMPARE(item.Seconds, stored.Seconds);

        if (version >= 259) {
            QVERIFY(item.SiteTag == stored.SiteTag);
        } else {
            // Files before 259 have no site tag, so the reader fills in SiteId 0, Level -1 and an
            // empty name.
            QCOMPARE(item.SiteTag.SiteId, 0);
            QCOMPARE(item.SiteTag.Level, -1);
            QCOMPARE(item.SiteTag.Name, QString());
        }
        QCOMPARE(f.RemoteBase, version >= 258 ? QByteArray("/pub/") : QByteArray());
        // Before 260 the sizes were 32-bit unsigned.
        QCOMPARE(f.LocalSize, version >= 260 ? 6'000'000'000 : 6'000'000'000 % 4'294'967'296);
        // 7,000,000,000 minus 4,294,967,296 leaves 2,705,032,704, and LocalSize likewise becomes
        // 1,705,032,704.
        QCOMPARE(f.RemoteSize, version >= 260 ? 7'000'000'000 : 7'000'000'000 % 4'294'967'296);
        // Fields the version lacks load as zero, zero and false.
        QCOMPARE(f.RemoteDate, version >= 261 ? 46000.25 : 0.0);
        QCOMPARE(f.ProxyType, version >= 262 ? 6 : 0);
        QCOMPARE(f.NoProxy, version >= 263);
    }

    void singleByteFlagsBefore264_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<bool>("isUpload");
        QTest::newRow("download") << ItemFlag(ikDownload) << false;
        QTest::newRow("upload") << ItemFlag(ikUpload) << true;
    }

    // Version 263 stores a single element byte. Each single flag must come back unchanged, with
    // IsUpload following from it.
    void singleByteFlagsBefore264()
    {
        QFETCH(quint8, flags);
        QFETCH(bool, isUpload);
        const QByteArray bytes = HandMadeFile(263, {SampleItem("/a", flags)});
        const TQueueFileContents read = Read(bytes);
        QCOMPARE(read.Items.at(0)->ItemFlags, flags);
        QCOMPARE(read.Items.at(0)->FtpInfo.IsUpload, isUpload);
    }

    // IsDir comes from a trailing slash on the remote path for downloads and on the local path for
    // uploads. A slash on the other path is ignored, as the second and fourth rows show.
    void foldersToSearch_data()
    {
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QString>("local");
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<bool>("isDir");
        QTest::newRow("download of a folder") << QByteArray("/pub/dir/") << "/tmp/x" << ItemFlag(ikDownload) << true;
        QTest::newRow("download of a file") << QByteArray("/pub/f") << "/tmp/x/" << ItemFlag(ikDownload) << false;
        QTest::newRow("upload of a folder") << QByteArray("/pub/dir/") << "/tmp/x/" << ItemFlag(ikUpload) << true;
        QTest::newRow("upload of a file") << QByteArray("/pub/dir/") << "/tmp/x" << ItemFlag(ikUpload) << false;
    }

    void foldersToSearch()
    {
        QFETCH(QByteArray, remote);
        QFETCH(QString, local);
        QFETCH(quint8, flags);
        QFETCH(bool, isDir);
        TItemInfo item = SampleItem(remote, flags);
        item.FtpInfo.LocalFile = local;
        // IsDir is set by the reader, since HandMadeFile never writes it.
        QCOMPARE(Read(HandMadeFile(264, {item})).Items.at(0)->FtpInfo.IsDir, isDir);
    }

    // A bad first tag gives BadMagic and an error box. A bad second tag, at offset 9, gives BadTag
    // without a box. In both cases no items are returned.
    void wrongMagicTagOrEnd()
    {
        const QByteArray good = HandMadeFile(264, {SampleItem("/a"), SampleItem("/b")});
        QByteArray bytes = good;
        bytes[0] = 'X';
        TQueueFileContents read = Read(bytes);
        QCOMPARE(read.Result, TQueueFileResult::BadMagic);
        QVERIFY(QueueFileWantsErrorBox(read.Result));
        QCOMPARE(QueueFileErrorText(), QStringLiteral("打开队列数据文件错误!"));
        QVERIFY(read.Items.empty());

        bytes = good;
        bytes[9] = 'q';
        read = Read(bytes);
        QCOMPARE(read.Result, TQueueFileResult::BadTag);
        QVERIFY(!QueueFileWantsErrorBox(read.Result));
        QVERIFY(read.Items.empty());

        // A wrong end marker still keeps the two items parsed before it, while asking for an error
        // box.
        read = Read(HandMadeFile(264, {SampleItem("/a"), SampleItem("/b")}, -1, 0x12345678));
        QCOMPARE(read.Result, TQueueFileResult::BadEnd);
        QVERIFY(QueueFileWantsErrorBox(read.Result));
        QCOMPARE(read.Items.size(), size_t(2));
    }

    // Cuts the file at every length and checks which result and how many whole items come back.
    void truncatedAtEveryOffset()
    {
        const QList<TItemInfo> items = {SampleItem("/a"), SampleItem("/b/", ItemFlag(ikDownload) | ItemFlag(ikMove)),
                                        SampleItem("/c", ItemFlag(ikUpload))};
        const QByteArray whole = HandMadeFile(264, items);
        QList<qsizetype> itemEnds;
        for (qsizetype n = 1; n <= items.size(); ++n)
            itemEnds.append(HandMadeFile(264, items.mid(0, n)).size() - 4);

        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            const TQueueFileContents read = Read(whole.left(cut));
            // Cuts of 0 to 2 bytes break the first tag and cuts of 3 to 13 the header up to the
            // second tag. Any longer cut, even one that splits the count, gives BadEnd.
            const TQueueFileResult expected = cut < 3    ? TQueueFileResult::BadMagic
                                              : cut < 14 ? TQueueFileResult::BadTag
                                                         : TQueueFileResult::BadEnd;
            QCOMPARE(read.Result, expected);
            const auto wholeItems =
                size_t(std::count_if(itemEnds.begin(), itemEnds.end(), [cut](qsizetype end) { return end <= cut; }));
            // An item is kept only when the cut falls at or after its end. A cut exactly at the
            // first item's end keeps one item.
            QCOMPARE(read.Items.size(), wholeItems);
            for (size_t i = 0; i < read.Items.size(); ++i)
                QCOMPARE(read.Items[i]->FtpInfo.RemoteFile, items[qsizetype(i)].FtpInfo.RemoteFile);
        }
        // The uncut file must load fully, so the loop's last cut, one byte short, is the only
        // failure at the end.
        QCOMPARE(Read(whole).Result, TQueueFileResult::Loaded);
    }

    void hostileCountsAndLengths()
    {
        const qint32 huge = std::numeric_limits<qint32>::max();
        // A count of the largest qint32 with one real item must stop at the data's end, keeping
        // that item and reporting BadEnd.
        TQueueFileContents read = Read(HandMadeFile(264, {SampleItem("/a")}, huge));
        QCOMPARE(read.Result, TQueueFileResult::BadEnd);
        QCOMPARE(read.Items.size(), size_t(1));

        QByteArray ancient = HandMadeFile(256, {SampleItem("/a")}, huge);
        ancient[3] = 1;  // version 1: read as the oldest layout
        ancient[4] = 0;
        read = Read(ancient);
        QCOMPARE(read.Result, TQueueFileResult::BadEnd);
        QCOMPARE(read.Items.size(), size_t(1));

        // Builds a header claiming one item, removes the end marker, and appends an item that ends
        // inside its own fields, which must give BadEnd with no item.
        QByteArray longHost = HandMadeFile(264, {}, 1);
        longHost.chop(4);
        longHost += QByteArray::fromHex("11 00 00 00 00 00 00 00 00 00 ff ff") + "short";
        read = Read(longHost);
        QCOMPARE(read.Result, TQueueFileResult::BadEnd);
        QVERIFY(read.Items.empty());
    }

    // A missing file and a folder at the file's path both load as NoFile, an empty queue with no
    // error box.
    void missingOrUnreadableFileIsAnEmptyQueue()
    {
        TTempProfile profile;
        const QString name = profile.FilePath(QStringLiteral("Tarnel.QFL"));
        QCOMPARE(LoadQueueFile(name).Result, TQueueFileResult::NoFile);
        QVERIFY(QDir().mkpath(name));
        const TQueueFileContents read = LoadQueueFile(name);
        QCOMPARE(read.Result, TQueueFileResult::NoFile);
        QVERIFY(!QueueFileWantsErrorBox(read.Result));
    }

    // A save that fails partway must leave the previous file byte for byte and no leftover file in
    // the folder.
    void failedSaveKeepsThePreviousFile()
    {
        TTempProfile profile;
        const QString name = profile.FilePath(QStringLiteral("Tarnel.QFL"));
        const TItemInfo item = SampleItem("/a");
        QVERIFY(SaveQueueFile(name, {&item}));
        const QByteArray before = FileBytes(name);

        // 300 items are far larger than the 8192-byte limit, so the write fails. The limit holds
        // only inside the block below.
        std::vector<TItemInfo> many(300, SampleItem("/many"));
        std::vector<const TItemInfo *> pointers;
        for (const TItemInfo &i : many)
            pointers.push_back(&i);
        {
            TFileSizeLimit full(8192);
            QVERIFY(!SaveQueueFile(name, pointers));
        }
        QCOMPARE(FileBytes(name), before);
        QCOMPARE(QDir(profile.Path()).entryList(QDir::Files), QStringList({QStringLiteral("Tarnel.QFL")}));
        // A path under an existing file cannot be created, and the save throws EFCreateError
        // rather than returning false.
        QVERIFY_THROWS_EXCEPTION(EFCreateError, SaveQueueFile(name + QStringLiteral("/Tarnel.QFL"), pointers));
    }
};

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(TestQueueFile)
#include "tst_queuefile.moc"
