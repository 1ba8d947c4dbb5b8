/*
 * Tests for reading and writing the site file. Helpers build files byte by byte in each known
 * version, including the extension record that follows the end marker. The writer's output is
 * compared against those hand-made bytes, and hand-made files are read back in every version,
 * truncated at each offset or given oversized counts and lengths. Store-level tests run through
 * TSiteManager in a temporary profile: save and load, file permissions, the ".bad" copy of an
 * unreadable file, and a failed save that must leave the previous file in place.
 */
#include "pc1.h"
#include "recordstream.h"
#include "tfilesizelimit.h"
#include "tmyfilestream.h"
#include "tsitemanager.h"
#include "ttempprofile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <limits>

namespace {

// One site as the hand-made files below store it.
TFtpSiteInfo SampleSite(const QString &name)
{
    // Every stored field gets a distinct, mostly non-zero value, so a field read from the wrong
    // offset or left at its default shows up in a comparison. The non-ASCII local folder checks
    // that strings pass through UTF-8.
    TFtpSiteInfo s;
    s.Tag.Level = 1;
    s.Tag.Name = name;
    s.Tag.AuxText = QStringLiteral("aux");
    s.Detail.Host = QStringLiteral("ftp.example.com");
    s.Detail.Port = 2121;
    s.Detail.UserName = QStringLiteral("bob");
    s.Detail.Password = QStringLiteral("s3cret");
    s.Detail.RemoteDir = QStringLiteral("/pub");
    s.Detail.LocalDir = QStringLiteral("/home/bob/下载");
    s.Detail.Anonymous = false;
    s.Detail.Passive = false;
    s.UpFiles = 3;
    s.UpBytes = 4000;
    s.UpSpare = 9;
    s.UpSeconds = 90.5;
    s.DownFiles = 4;
    s.DownBytes = 5000;
    s.DownSpare = 8;
    s.DownSeconds = 60.25;
    s.Connects = 5;
    s.ConnectTries = 6;
    s.ConnectSeconds = 30.75;
    s.LastConnect = 46000.5;
    s.Proxy.UseOwnProxy = 1;
    s.Proxy.ProxyType = 5;
    s.Proxy.ProxyHost = QStringLiteral("proxy.example.com");
    s.Proxy.ProxyPort = 8021;
    s.Proxy.ProxyUser = QStringLiteral("pu");
    s.Proxy.ProxyPassword = QStringLiteral("pp");
    s.UseOwnConn = 1;
    s.ConnTimeout = 11;
    s.ConnRetries = 12;
    s.ConnDelay = 13;
    s.UseOwnTrans = 1;
    s.TransTimeout = 14;
    s.TransRetries = 15;
    s.TransDelay = 16;
    return s;
}

// A site file of the given version, byte by byte from the format table.
QByteArray HandMadeFile(int version, const QList<TFtpSiteInfo> &sites, qint32 count = -1, quint32 end = 0xBB4A41AB)
{
    // The writer goes into an in-memory buffer so the caller gets the exact bytes. The header is
    // the four magic letters, a 16-bit version, a zero 32-bit field and the entry count.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TRecordWriter w(buffer);
    // Iterating a QByteArray built from a literal yields only its four letters, not the
    // terminating zero.
    for (char c : QByteArray("TNSM"))
        w.WriteByte(quint8(c));
    w.WriteWord(quint16(version));
    w.WriteInt32(0);
    // A negative count means the real number of sites; any other value is written as given, so
    // tests can claim more entries than follow.
    w.WriteInt32(count < 0 ? qint32(sites.size()) : count);
    // Version 258 keeps the three durations as whole seconds in an unsigned 32-bit field, and
    // every other version keeps a double. A value of 90.5 therefore becomes 90 in a 258 file,
    // which is why olderVersions stores whole numbers for that version.
    const auto seconds = [&](double value) {
        if (version == 258)
            w.WriteUInt32(quint32(value));
        else
            w.WriteDouble(value);
    };
    for (const TFtpSiteInfo &s : sites) {
        w.WriteByte(s.Tag.IsFolder);
        w.WriteInt32(s.Tag.Level);
        w.WriteString(s.Tag.Name.toUtf8());
        // The fields are gated by version the same way the reader is expected to gate them: 257
        // has no aux text and no statistics, 260 adds the proxy block, and 261 adds the connection
        // and transfer limits.
        if (version >= 258)
            w.WriteString(s.Tag.AuxText.toUtf8());
        w.WriteString(s.Detail.Host.toUtf8());
        w.WriteInt32(s.Detail.Port);
        // User names and passwords pass through EncryptPassword, as the real writer stores them,
        // so the reader's decryption is exercised too.
        w.WriteString(EncryptPassword(s.Detail.UserName.toUtf8()));
        w.WriteString(EncryptPassword(s.Detail.Password.toUtf8()));
        w.WriteString(s.Detail.RemoteDir.toUtf8());
        w.WriteString(s.Detail.LocalDir.toUtf8());
        w.WriteByte(s.Detail.Anonymous);
        w.WriteByte(s.Detail.AskPassword);
        if (version >= 258) {
            w.WriteByte(s.Detail.Passive);
            w.WriteInt32(s.UpFiles);
            // Byte counts are stored as unsigned 32-bit values, so only the low 32 bits of a
            // larger count reach the file.
            w.WriteUInt32(quint32(s.UpBytes));
            w.WriteInt32(s.UpSpare);
            seconds(s.UpSeconds);
            w.WriteInt32(s.DownFiles);
            w.WriteUInt32(quint32(s.DownBytes));
            w.WriteInt32(s.DownSpare);
            seconds(s.DownSeconds);
            w.WriteInt32(s.Connects);
            w.WriteInt32(s.ConnectTries);
            seconds(s.ConnectSeconds);
            // LastConnect is a double in every version from 258 on, including 258 itself.
            w.WriteDouble(s.LastConnect);
        }
        if (version >= 260) {
            w.WriteInt32(s.Proxy.UseOwnProxy);
            w.WriteInt32(s.Proxy.ProxyType);
            w.WriteString(s.Proxy.ProxyHost.toUtf8());
            w.WriteInt32(s.Proxy.ProxyPort);
            w.WriteString(EncryptPassword(s.Proxy.ProxyUser.toUtf8()));
            w.WriteString(EncryptPassword(s.Proxy.ProxyPassword.toUtf8()));
        }
        if (version >= 261) {
            for (qint32 v : {s.UseOwnConn, s.ConnTimeout, s.ConnRetries, s.ConnDelay, s.UseOwnTrans, s.TransTimeout,
                             s.TransRetries, s.TransDelay})
                w.WriteInt32(v);
        }
    }
    // The end value is a parameter so a test can write a wrong marker and check that the sites
    // before it still load.
    w.WriteUInt32(end);
    return buffer.data();
}

// The extension record after the end marker; each entry is given as its bytes.
QByteArray Extension(const QList<QByteArray> &entries, qint32 count = -1, quint16 version = 1)
{
    // The extension record is "TNSX", a 16-bit version and a 32-bit count, then each entry as a
    // 16-bit length and its bytes, closed by the same end value as the main record.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TRecordWriter w(buffer);
    for (char c : QByteArray("TNSX"))
        w.WriteByte(quint8(c));
    w.WriteWord(version);
    // As in HandMadeFile, a negative count means the real number of entries; other values let a
    // test make the count disagree with the entries.
    w.WriteInt32(count < 0 ? qint32(entries.size()) : count);
    for (const QByteArray &entry : entries) {
        // The length is truncated to 16 bits, which is enough for the short entries built here.
        w.WriteWord(quint16(entry.size()));
        for (char c : entry)
            w.WriteByte(quint8(c));
    }
    w.WriteUInt32(0xBB4A41AB);
    return buffer.data();
}

// An entry of the extension record: the TLS mode, then the character set as a string.
QByteArray ExtrasEntry(quint8 tls, const QByteArray &charset)
{
    QByteArray e(1, char(tls));
    // The character set is written as a 16-bit length, low byte first, followed by its bytes.
    // "GBK" becomes 03 00 47 42 4B, the same layout WriteWord and WriteString produce.
    e.append(char(charset.size() & 0xff)).append(char(charset.size() >> 8)).append(charset);
    return e;
}

// Wraps the bytes in a read-only buffer and parses them with the given options. The options matter
// for defaults such as the passive flag of old files and the anonymous password.
TSiteFileContents Read(const QByteArray &bytes, const TOptions &options = TOptions())
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSiteFile(buffer, options);
}

// A failed write stops the whole test run, so a comparison never runs against a partial buffer.
QByteArray Written(const TSiteList &sites)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!WriteSiteFile(buffer, sites))
        qFatal("write failed");
    return buffer.data();
}

// Aborts if the file cannot be opened or fewer bytes were written, so later loads never see a
// half-written fixture.
void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

// An empty result stands both for a missing file and for an empty one.
QByteArray FileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSiteFile : public QObject {
    Q_OBJECT

private slots:
    // An empty list still produces a full main record with count zero and its end marker, followed
    // by an extension record with no entries.
    void emptyStoreWritesHeaderAndEndMarker()
    {
        QCOMPARE(Written({}).toHex(' '), QByteArray("54 4e 53 4d 05 01 00 00 00 00 00 00 00 00 ab 41 4a bb "
                                                    "54 4e 53 58 02 00 00 00 00 00 ab 41 4a bb"));
    }

    // The writer must produce the 261 layout byte for byte, followed by an extension record of
    // version 4 that holds the site's TLS mode, character set, three zero bytes and a verification
    // byte of zero.
    void writerFollowsTheFormatTable()
    {
        TSiteList sites;
        sites.push_back(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("站点"))));
        // 0x1'0000'0FA0 keeps 0x0FA0 = 4000 in its low 32 bits, which equals SampleSite's UpBytes,
        // so the hand-made file needs no change.
        sites.front()->UpBytes = 0x1'0000'0FA0;  // only the low 32 bits are stored
        sites.front()->Detail.Tls = TTlsMode::Required;
        sites.front()->Detail.Charset = QStringLiteral("GBK");
        sites.front()->Detail.Verify = false;
        // The written extension is version 4 even though the writer can produce version 5, since
        // version 5 is written only when a site needs it (see sftpSites).
        QCOMPARE(Written(sites).toHex(' '), (HandMadeFile(261, {SampleSite(QStringLiteral("站点"))}) +
                                             Extension({ExtrasEntry(2, "GBK") + QByteArray(4, '\0')}, -1, 4))
                                                .toHex(' '));
    }

    // TLS mode, character set and verification live behind the end marker: files without the
    // record, or with one that does not fit the entries, load as before with TLS off, names in
    // auto and verification on;
    // the first version holds the mode only; a later version's longer entries are read as far
    // as known. What loads survives a save.
    void connectionExtension_data()
    {
        QTest::addColumn<QByteArray>("extension");
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QStringList>("charsets");
        QTest::addColumn<QList<bool>>("verify");
        using M = QList<int>;
        using C = QStringList;
        // Two empty strings stand for "auto" on both sites.
        const C autoBoth{QString(), QString()};
        // With no extension at all the file ends at the marker, and both sites take the defaults.
        QTest::newRow("none: an older file") << QByteArray() << M{0, 0} << autoBoth << QList<bool>{true, true};
        // Version-1 entries are a single mode byte each.
        QTest::newRow("version 1") << Extension({"\x01", "\x03"}) << M{1, 3} << autoBoth << QList<bool>{true, true};
        // Version-2 entries add the character set; an empty name reads as auto.
        QTest::newRow("version 2") << Extension({ExtrasEntry(1, "GBK"), ExtrasEntry(3, "")}, -1, 2) << M{1, 3}
                                   << C{QStringLiteral("GBK"), QString()} << QList<bool>{true, true};
        // Version 3 added the keyring marks (an empty key, no fields here), version 4 the check.
        QTest::newRow("version 4, verification off for one")
            << Extension({ExtrasEntry(1, "GBK") + QByteArray(4, '\0'), ExtrasEntry(3, "") + QByteArray(3, '\0') + '\1'}, -1, 4)
            << M{1, 3}
            << C{QStringLiteral("GBK"), QString()} << QList<bool>{false, true};
        // Known names in another spelling are stored under one canonical name: "big5" becomes
        // "Big5" and "latin1" becomes "ISO-8859-1".
        QTest::newRow("name in another spelling") << Extension({ExtrasEntry(0, "big5"), ExtrasEntry(0, "latin1")}, -1, 2)
                                                  << M{0, 0} << C{QStringLiteral("Big5"), QStringLiteral("ISO-8859-1")} << QList<bool>{true, true};
        // A name the reader does not accept falls back to auto for that site only; the other site
        // and both modes are kept.
        QTest::newRow("unknown name") << Extension({ExtrasEntry(2, "KOI8-R"), ExtrasEntry(2, "GB18030")}, -1, 2)
                                      << M{2, 2} << C{QString(), QStringLiteral("GB18030")} << QList<bool>{true, true};
        // In a version above 4, extra bytes after the known fields are skipped. The second entry
        // holds a mode byte and one stray byte, so its mode 1 loads while its character set stays
        // auto.
        QTest::newRow("later version, longer entries")
            << Extension({ExtrasEntry(2, "GBK") + "xyz", QByteArray("\x01\0")}, -1, 7) << M{2, 1}
            << C{QStringLiteral("GBK"), QString()} << QList<bool>{true, true};
        // An entry of zero bytes gives that site the defaults without affecting the next entry.
        QTest::newRow("empty entry") << Extension({QByteArray(), "\x02"}) << M{0, 2} << autoBoth << QList<bool>{true, true};
        // Mode 9 is not a known mode and reads as 0, while the valid mode 2 on the next site still
        // loads.
        QTest::newRow("unknown mode") << Extension({"\x09", "\x02"}) << M{0, 2} << autoBoth << QList<bool>{true, true};
        // The name claims 0xFFFF bytes but only three follow inside its entry; the mode before it
        // is kept and the name falls back to auto.
        QTest::newRow("name longer than its entry") << Extension({QByteArray("\x01\xff\xffGBK"), "\x02"}, -1, 2)
                                                    << M{1, 2} << autoBoth << QList<bool>{true, true};
        // The count agrees with the three entries written, but the file has two sites, so the
        // whole record is ignored.
        QTest::newRow("count does not match") << Extension({"\x01", "\x01", "\x01"}, 3) << M{0, 0} << autoBoth << QList<bool>{true, true};
        // A count of 0x7fffffff must be rejected before any attempt to read that many entries.
        QTest::newRow("hostile count") << Extension({"\x01", "\x01"}, 0x7fffffff) << M{0, 0} << autoBoth << QList<bool>{true, true};
        // Cutting at byte 14 keeps the 10-byte header, the first entry and the low byte of the
        // second entry's length. The appended 0xFF completes a length far beyond what remains, so
        // the record is dropped.
        QTest::newRow("entry longer than the file") << Extension({"\x01", "\x01"}).left(14) + "\xff\xff\x01"
                                                    << M{0, 0} << autoBoth << QList<bool>{true, true};
        // Removing the last three bytes breaks the end marker, so the record is rejected as a
        // whole.
        QTest::newRow("truncated") << Extension({"\x01", "\x02"}).chopped(3) << M{0, 0} << autoBoth << QList<bool>{true, true};
        // Arbitrary bytes after the end marker are not an error; the main record still loads with
        // defaults.
        QTest::newRow("other bytes") << QByteArray("junk after the end") << M{0, 0} << autoBoth << QList<bool>{true, true};
    }
    void connectionExtension()
    {
        QFETCH(QByteArray, extension);
        QFETCH(QList<int>, modes);
        QFETCH(QStringList, charsets);
        QFETCH(QList<bool>, verify);
        // Both sites come from the 261 layout, so any difference between the rows comes only from
        // the appended extension bytes.
        const TSiteFileContents read =
            Read(HandMadeFile(261, {SampleSite(QStringLiteral("a")), SampleSite(QStringLiteral("b"))}) + extension);
        // Every extension case, however malformed, must still report Loaded.
        QCOMPARE(read.Result, TSiteFileResult::Loaded);
        QCOMPARE(read.Sites.size(), size_t(2));
        // The sites are copied into a fresh list and written again. Reading that output back must
        // give the same Detail, so whatever was loaded survives a save.
        TSiteList again;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(int(read.Sites[size_t(i)]->Detail.Tls), modes[i]);
            QCOMPARE(read.Sites[size_t(i)]->Detail.Charset, charsets[i]);
            QCOMPARE(read.Sites[size_t(i)]->Detail.Verify, verify[i]);
            again.push_back(std::make_unique<TFtpSiteInfo>(*read.Sites[size_t(i)]));
        }
        const TSiteFileContents reread = Read(Written(again));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(reread.Sites[size_t(i)]->Detail, read.Sites[size_t(i)]->Detail);
    }

    // The protocol and key file come with version 5 of the record, written only when a site
    // needs them; an unknown protocol reads as FTP.
    void sftpSites()
    {
        TSiteList sites;
        sites.push_back(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("a"))));
        sites.push_back(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("b"))));
        // Only the first site needs version 5 of the record; the second stays plain FTP with no
        // key file.
        sites[0]->Detail.Protocol = TProtocol::Sftp;
        sites[0]->Detail.KeyFile = QStringLiteral("/home/u/.ssh/密钥");
        const QByteArray written = Written(sites);
        const TSiteFileContents read = Read(written);
        QCOMPARE(read.Sites.size(), size_t(2));
        for (size_t i = 0; i < 2; ++i)
            QCOMPARE(read.Sites[i]->Detail, sites[i]->Detail);
        // The two bytes after "TNSX" are the record version, little-endian, so 05 00 shows that
        // the writer moved to version 5 because one site uses SFTP.
        QCOMPARE(written.mid(written.indexOf("TNSX") + 4, 2), QByteArray("\x05\x00", 2));

        // This is a complete version-4 entry: mode 0, an empty character set, three zero bytes and
        // a verification byte of 1. The version-5 fields are appended after it.
        const QByteArray v5 = ExtrasEntry(0, "") + QByteArray(3, '\0') + '\1';
        // The first site adds protocol byte 1, then a key file of length 1 ("\x01\x00") and the
        // letter "k". The second adds protocol 9 and an empty key file.
        const TSiteFileContents hand = Read(HandMadeFile(261, {SampleSite(QStringLiteral("a")), SampleSite(QStringLiteral("b"))})
                                            + Extension({v5 + '\1' + QByteArray("\x01\x00k", 3), v5 + '\x09' + QByteArray(2, '\0')}, -1, 5));
        QCOMPARE(hand.Sites[0]->Detail.Protocol, TProtocol::Sftp);
        QCOMPARE(hand.Sites[0]->Detail.KeyFile, QStringLiteral("k"));
        // Protocol 9 is not known and is read as FTP instead of failing the load.
        QCOMPARE(hand.Sites[1]->Detail.Protocol, TProtocol::Ftp);
    }

    void olderVersions_data()
    {
        QTest::addColumn<int>("version");
        // Version 300 is above every known layout; 257 through 261 cover each layout step.
        for (int version : {257, 258, 259, 260, 261, 300})
            QTest::addRow("%d", version) << version;
    }

    void olderVersions()
    {
        QFETCH(int, version);
        // The sample is copied so the per-version changes below do not affect other rows.
        TFtpSiteInfo stored = SampleSite(QStringLiteral("s"));
        if (version == 258) {  // whole seconds in this version
            stored.UpSeconds = 90;
            stored.DownSeconds = 60;
            stored.ConnectSeconds = 30;
        }
        TOptions options;
        // Files before 258 store no passive flag, and the reader takes it from this option, so the
        // test sets it to 1 to see it come through.
        options.PassiveMode = 1;
        // A version newer than 261 is written in the 261 layout, then the version word is patched.
        QByteArray bytes = HandMadeFile(std::min(version, 261), {stored});
        bytes[4] = char(version & 0xFF);  // a newer file is read in the newest layout we know
        bytes[5] = char(version >> 8);
        // The version is patched into header bytes 4 and 5 low byte first, matching how WriteWord
        // stored it.
        const TSiteFileContents read = Read(bytes, options);
        QCOMPARE(read.Result, TSiteFileResult::Loaded);
        // The reported version is the one in the header, even when the reader fell back to the 261
        // layout.
        QCOMPARE(read.Version, quint16(version));
        QCOMPARE(read.Sites.size(), size_t(1));
        const TFtpSiteInfo &s = *read.Sites[0];

        // Fields every version has.
        QCOMPARE(s.Tag.Name, stored.Tag.Name);
        QCOMPARE(s.Tag.Level, 1);
        QCOMPARE(s.Detail.Host, stored.Detail.Host);
        QCOMPARE(s.Detail.Port, 2121);
        QCOMPARE(s.Detail.UserName, QStringLiteral("bob"));
        // Credentials must decrypt in every version, since all versions store them through
        // EncryptPassword.
        QCOMPARE(s.Detail.Password, QStringLiteral("s3cret"));
        QCOMPARE(s.Detail.LocalDir, stored.Detail.LocalDir);

        if (version >= 258) {
            QCOMPARE(s.Tag.AuxText, QStringLiteral("aux"));
            QCOMPARE(s.Detail.Passive, false);
            // UpBytes is checked against the plain number 4000, confirming the 32-bit field reads
            // back into the wider member.
            QCOMPARE(s.UpBytes, 4000);
            QCOMPARE(s.DownFiles, 4);
            QCOMPARE(s.UpSeconds, stored.UpSeconds);
            QCOMPARE(s.DownSeconds, stored.DownSeconds);
            QCOMPARE(s.ConnectSeconds, stored.ConnectSeconds);
            QCOMPARE(s.LastConnect, 46000.5);
        } else {
            QCOMPARE(s.Tag.AuxText, QString());
            // For a pre-258 file the passive flag comes from options.PassiveMode = 1, not from the
            // stored false.
            QCOMPARE(s.Detail.Passive, true);  // from the passive option
            QCOMPARE(s.UpFiles, 0);
            QCOMPARE(s.UpSeconds, 0.0);
            QCOMPARE(s.Connects, 0);
            QCOMPARE(s.LastConnect, 0.0);
        }
        if (version >= 260) {
            QVERIFY(s.Proxy == stored.Proxy);
        } else {
            QCOMPARE(s.Proxy.UseOwnProxy, 0);
            QCOMPARE(s.Proxy.ProxyType, 0);
            QCOMPARE(s.Proxy.ProxyHost, QString());
            // Without a proxy block the port defaults to 21 while the other proxy fields stay
            // empty or zero.
            QCOMPARE(s.Proxy.ProxyPort, 21);
            QCOMPARE(s.Proxy.ProxyPassword, QString());
        }
        if (version >= 261) {
            QCOMPARE(s.ConnTimeout, 11);
            QCOMPARE(s.TransDelay, 16);
        } else {
            // Before 261 the limits are all zero, so UseOwnConn and UseOwnTrans are off and the
            // options apply.
            QCOMPARE(s.UseOwnConn, 0);
            QCOMPARE(s.ConnTimeout, 0);
            QCOMPARE(s.UseOwnTrans, 0);
            QCOMPARE(s.TransDelay, 0);
        }
    }

    void roundTripThroughTheStore()
    {
        TTempProfile profile;
        // TTempProfile supplies a temporary folder for the file.
        TSiteManager store(profile.FilePath(QStringLiteral("FtpSites.SMF")));
        // A folder entry with no user name and no password has AskPassword recomputed to true on
        // load.
        auto folder = std::make_unique<TFtpSiteInfo>();
        folder->Tag.IsFolder = true;
        folder->Tag.Name = QStringLiteral("工作");
        folder->Detail.UserName.clear();
        folder->Detail.Anonymous = false;
        store.AddSite(std::move(folder));
        store.AddSite(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("a"))));
        TFtpSiteInfo big = SampleSite(QStringLiteral("b"));
        // 5'000'000'000 does not fit in 32 bits, so only 5'000'000'000 % 2^32 = 705'032'704 comes
        // back.
        big.UpBytes = 5'000'000'000;  // above 32 bits
        // UpActive and DownRunBytes are not stored, so they load as zero.
        big.UpActive = 2;
        big.DownRunBytes = 7;
        big.Detail.AskPassword = true;  // recomputed: a password is set
        store.AddSite(std::make_unique<TFtpSiteInfo>(big));
        QVERIFY(store.SaveSites());
        // After a save, the group and other permission bits must all be clear, since the file
        // holds encoded passwords.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(store.FileName()).permissions() & others, QFile::Permissions());

        // A second manager on the same path reads only what was written to disk, not the first
        // one's memory.
        TSiteManager back(store.FileName());
        QCOMPARE(back.LoadSites(TOptions()), TSiteFileResult::Loaded);
        QCOMPARE(back.Version(), SITE_FILE_VERSION);
        QCOMPARE(back.SiteCount(), 3);
        // Loading numbers every site and gives folders 0; two sites must get different numbers.
        QCOMPARE(back.GetSite(0).Tag.SiteId, 0);  // folders get no number
        QVERIFY(back.GetSite(1).Tag.SiteId > 0);
        QVERIFY(back.GetSite(2).Tag.SiteId != back.GetSite(1).Tag.SiteId);

        // Only the fields recomputed or given on load are patched into the expectation; every
        // other field must match exactly.
        TFtpSiteInfo expected = store.GetSite(0);
        expected.Detail.AskPassword = true;  // no user name and no password
        TFtpSiteInfo actual = back.GetSite(0);
        QVERIFY(actual == expected);
        expected = store.GetSite(1);
        expected.Tag.SiteId = back.GetSite(1).Tag.SiteId;
        QVERIFY(back.GetSite(1) == expected);
        expected = big;
        expected.Tag.SiteId = back.GetSite(2).Tag.SiteId;
        // This is the same value the 32-bit field keeps: 705'032'704.
        expected.UpBytes = 5'000'000'000 % 4'294'967'296;
        expected.UpActive = 0;
        expected.DownRunBytes = 0;
        // The stored flag was true, but the site has a password, so the loaded flag is false.
        expected.Detail.AskPassword = false;
        QVERIFY(back.GetSite(2) == expected);
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<QString>("userEmail");
        QTest::addColumn<QString>("expectedPassword");
        QTest::addColumn<bool>("askPassword");

        const QString mail = QStringLiteral("me@example.org");
        // The anonymous flag, not the spelling of the user name, decides that an empty password is
        // replaced by the e-mail address from the options.
        QTest::newRow("anonymous takes the e-mail") << "Anonymous" << "" << true << mail << mail << false;
        // With no e-mail set, the reader fills in AnonymousPlaceholder() instead.
        QTest::newRow("no e-mail: placeholder") << "anonymous" << "" << true << "" << AnonymousPlaceholder() << false;
        // A password already stored is never replaced, even for an anonymous site.
        QTest::newRow("anonymous keeps its own") << "anonymous" << "x@y" << true << mail << "x@y" << false;
        // A named user with no password must be asked for one when connecting.
        QTest::newRow("bob without password asks") << "bob" << "" << false << mail << "" << true;
        QTest::newRow("bob with password") << "bob" << "pw" << false << mail << "pw" << false;
    }

    void passwordRules()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, anonymous);
        QFETCH(QString, userEmail);
        QFETCH(QString, expectedPassword);
        QFETCH(bool, askPassword);
        TFtpSiteInfo site = SampleSite(QStringLiteral("s"));
        site.Detail.UserName = user;
        site.Detail.Password = password;
        site.Detail.Anonymous = anonymous;
        // The stored flag is set to the opposite of the expected result, so the test passes only
        // if the reader recomputes AskPassword.
        site.Detail.AskPassword = !askPassword;  // the stored flag is ignored
        TOptions options;
        options.UserEmail = userEmail;
        const TSiteFileContents read = Read(HandMadeFile(261, {site}), options);
        QCOMPARE(read.Sites.at(0)->Detail.Password, expectedPassword);
        QCOMPARE(read.Sites.at(0)->Detail.AskPassword, askPassword);
    }

    void wrongMagicAndWrongEnd()
    {
        TTempProfile profile;
        const QString name = profile.FilePath(QStringLiteral("FtpSites.SMF"));
        // The store starts with one site, so the test can see that a bad-magic load empties it.
        TSiteManager store(name);
        store.AddSite(std::make_unique<TFtpSiteInfo>());

        QByteArray bytes = HandMadeFile(261, {SampleSite(QStringLiteral("a"))});
        // Changing the first byte breaks the magic while the rest stays a valid 261 file.
        bytes[0] = 'X';
        WriteFile(name, bytes);
        QCOMPARE(store.LoadSites(TOptions()), TSiteFileResult::BadMagic);
        QCOMPARE(store.SiteCount(), 0);
        // The error text is the user-visible message the loader sets for this failure.
        QCOMPARE(SiteFileErrorText(), QStringLiteral("打开站点管理器数据文件错误!"));
        // The next save replaces the file: what could not be read is kept beside it.
        QCOMPARE(FileBytes(name + QStringLiteral(".bad")), bytes);

        // An end value of 0 breaks only the marker after the entries.
        WriteFile(name, HandMadeFile(261, {SampleSite(QStringLiteral("a")), SampleSite(QStringLiteral("b"))}, -1, 0));
        QCOMPARE(store.LoadSites(TOptions()), TSiteFileResult::BadEnd);
        // Unlike bad magic, a bad end keeps every entry read before it, here both sites.
        QCOMPARE(store.SiteCount(), 2);
        QCOMPARE(store.GetSite(1).Tag.Name, QStringLiteral("b"));
    }

    void nonFiniteTimesCountAsNone()
    {
        TFtpSiteInfo site = SampleSite(QStringLiteral("a"));
        // NaN, infinities and 1e300 are all read as 0 for the three durations.
        site.UpSeconds = std::numeric_limits<double>::quiet_NaN();
        site.DownSeconds = std::numeric_limits<double>::infinity();
        site.ConnectSeconds = 1e300;
        site.LastConnect = -std::numeric_limits<double>::infinity();
        const TSiteFileContents read = Read(HandMadeFile(261, {site}));
        QCOMPARE(read.Result, TSiteFileResult::Loaded);
        QCOMPARE(read.Sites.at(0)->UpSeconds, 0.0);
        QCOMPARE(read.Sites.at(0)->DownSeconds, 0.0);
        QCOMPARE(read.Sites.at(0)->ConnectSeconds, 0.0);
        // LastConnect falls back to -1 instead of 0, the same value ResetConnectStats uses for
        // "never connected".
        QCOMPARE(read.Sites.at(0)->LastConnect, -1.0);
    }

    void truncatedAtEveryOffset()
    {
        TFtpSiteInfo folder;
        folder.Tag.IsFolder = true;
        folder.Tag.Name = QStringLiteral("f");
        const QList<TFtpSiteInfo> sites = {folder, SampleSite(QStringLiteral("a")), SampleSite(QStringLiteral("b"))};
        // The folder first checks that folder entries are cut correctly too, not only full sites.
        const QByteArray whole = HandMadeFile(261, sites);
        // Where each entry ends: a cut before that point must not yield the entry.
        QList<qsizetype> entryEnds;
        // A file holding the first n entries ends with the four-byte marker, so its size minus 4
        // is the offset where entry n ends in the full file.
        for (qsizetype n = 1; n <= sites.size(); ++n)
            entryEnds.append(HandMadeFile(261, sites.mid(0, n)).size() - 4);

        // Every prefix is read, from empty up to one byte short of the full file.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            const TSiteFileContents read = Read(whole.left(cut));
            // Below four bytes even the magic is incomplete and reads as BadMagic. Every longer
            // cut reaches the entries and fails at the missing end marker.
            QCOMPARE(read.Result, cut < 4 ? TSiteFileResult::BadMagic : TSiteFileResult::BadEnd);
            // An entry is expected only if its last byte falls inside the cut. For example, a cut
            // one byte short of the folder's end yields no sites at all.
            const auto whole_entries = size_t(std::count_if(entryEnds.begin(), entryEnds.end(),
                                                            [cut](qsizetype end) { return end <= cut; }));
            QCOMPARE(read.Sites.size(), whole_entries);
            for (size_t i = 0; i < read.Sites.size(); ++i)
                QCOMPARE(read.Sites[i]->Tag.Name, sites[qsizetype(i)].Tag.Name);
        }
        // The uncut file is the control case and must load completely.
        QCOMPARE(Read(whole).Result, TSiteFileResult::Loaded);
    }

    void hostileCountsAndLengths()
    {
        // A huge count over one entry: one entry, then the file ends.
        const qint32 huge = std::numeric_limits<qint32>::max();
        // The count claims 0x7fffffff entries but only one follows, so reading stops at the end of
        // the data with one site.
        TSiteFileContents read = Read(HandMadeFile(261, {SampleSite(QStringLiteral("a"))}, huge));
        QCOMPARE(read.Result, TSiteFileResult::BadEnd);
        QCOMPARE(read.Sites.size(), size_t(1));

        // A version below every layout still reads whole entries, so a huge count ends.
        QByteArray ancient = HandMadeFile(256, {SampleSite(QStringLiteral("a"))}, huge);
        // Version 1 is below every known layout; the entry bytes come from HandMadeFile's
        // 257-style layout, since 256 skips every gated block.
        ancient[4] = 1;
        ancient[5] = 0;
        read = Read(ancient);
        QCOMPARE(read.Result, TSiteFileResult::BadEnd);
        QCOMPARE(read.Sites.size(), size_t(1));

        // A string longer than the file.
        QByteArray longName = HandMadeFile(261, {}, 1);
        // Dropping the end marker leaves a header that claims one entry, which is then built by
        // hand.
        longName.chop(4);
        // Folder byte 0, level 1 as a 32-bit value, then a name whose length prefix claims far
        // more bytes than the five that follow.
        longName += QByteArray::fromHex("00 01 00 00 00 ff ff") + "short";
        read = Read(longName);
        QCOMPARE(read.Result, TSiteFileResult::BadEnd);
        // The entry with the over-long name is not returned at all.
        QCOMPARE(read.Sites.size(), size_t(0));
    }

    void missingOrUnreadableFile()
    {
        TTempProfile profile;
        TSiteManager store(profile.FilePath(QStringLiteral("FtpSites.SMF")));
        store.AddSite(std::make_unique<TFtpSiteInfo>());
        // No file is not an error, and the loaded count stays as it was.
        QCOMPARE(store.LoadSites(TOptions()), TSiteFileResult::NoFile);
        QCOMPARE(store.SiteCount(), 1);  // a missing file leaves the store as it is

        // A folder created at the file's path makes opening fail with EFOpenError, which is thrown
        // rather than returned as a result.
        QVERIFY(QDir().mkpath(store.FileName()));  // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(EFOpenError, store.LoadSites(TOptions()));

        // A manager with an empty file name saves without error and loads as NoFile.
        TSiteManager unnamed{QString()};
        QVERIFY(unnamed.SaveSites());
        QCOMPARE(unnamed.LoadSites(TOptions()), TSiteFileResult::NoFile);
    }

    void failedSaveKeepsThePreviousFile()
    {
        TTempProfile profile;
        // After StartProgramFolders, the default-constructed manager places its file in the
        // temporary profile, as the next line checks.
        StartProgramFolders();
        TSiteManager store;
        QCOMPARE(store.FileName(), profile.FilePath(QStringLiteral("FtpSites.SMF")));
        store.AddSite(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("a"))));
        QVERIFY(store.SaveSites());
        const QByteArray before = FileBytes(store.FileName());

        // 200 more sites make the next file larger than the 4096-byte limit below.
        for (int i = 0; i < 200; ++i)
            store.AddSite(std::make_unique<TFtpSiteInfo>(SampleSite(QStringLiteral("more"))));
        {
            // The limit lasts only for this block, so the reads after it are not limited.
            TFileSizeLimit full(4096);  // the disk fills up half-way
            QVERIFY(!store.SaveSites());
        }
        // A failed save must leave the earlier file byte for byte.
        QCOMPARE(FileBytes(store.FileName()), before);
        // Only the site file remains in the folder, so no partly written file is left after the
        // failure.
        QCOMPARE(QDir(profile.Path()).entryList(QDir::Files), QStringList({QStringLiteral("FtpSites.SMF")}));

        // The parent of this path is a regular file, so the save cannot create its file and throws
        // EFCreateError.
        TSiteManager nowhere(store.FileName() + QStringLiteral("/FtpSites.SMF"));  // under a plain file
        QVERIFY_THROWS_EXCEPTION(EFCreateError, nowhere.SaveSites());
    }
};

// Qt Test's entry point without a GUI application.
QTEST_GUILESS_MAIN(TestSiteFile)
#include "tst_sitefile.moc"
