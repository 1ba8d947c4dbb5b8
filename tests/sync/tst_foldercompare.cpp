// The folder comparison of the synchronisation window and of tarnel-cli mirror.
#include "daycount.h"
#include "foldercompare.h"

#include <QtTest/QTest>

namespace {

// "name size yyyy-MM-ddTHH:mm:ss [dir] [link] [#digest]"; a date without seconds is a listing's minute,
// a date alone a listing's day. Local entries (L) always know the second.
TSyncEntry Entry(const char *text, bool local)
{
    // Fields are split on single spaces, so names cannot contain spaces, and at least three fields
    // must exist. A size of "-" becomes -1.
    const QList<QByteArray> f = QByteArray(text).split(' ');
    TSyncEntry e;
    e.Name = f[0];
    e.Size = f[1] == "-" ? -1 : f[1].toLongLong();
    const QString when = QString::fromLatin1(f[2]);
    // "2024-03-01T12:00" still parses as ISO with zero seconds. Only a bare date fails here and
    // falls back to midnight of that day.
    QDateTime t = QDateTime::fromString(when, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime(QDate::fromString(when, Qt::ISODate), QTime(0, 0));
    e.Date = DateTimeToDays(t);
    // Remote precision comes from ListingDatePrecision applied to the parsed day value, not from
    // how many parts the date text had.
    e.Precision = local ? TDatePrecision::Second : ListingDatePrecision(e.Date);
    // "dir" and "link" may appear as any field, but a digest counts only as the last field, with
    // its '#' dropped.
    e.IsDir = f.contains("dir");
    e.IsLink = f.contains("link");
    if (f.last().startsWith('#'))
        e.Digest = f.last().mid(1);
    return e;
}

// Keeps the order of lines; TSyncRow's Source and Target are indices into this vector.
std::vector<TSyncEntry> Side(const QStringList &lines, bool local)
{
    std::vector<TSyncEntry> side;
    for (const QString &l : lines)
        side.push_back(Entry(l.toUtf8().constData(), local));
    return side;
}

// One row as "source>target status action text"; "-" for a missing target.
QString Render(const TSyncRow &r, const std::vector<TSyncEntry> &local, const std::vector<TSyncEntry> &remote,
               TSyncMode mode)
{
    // A row whose Kind has low two bits equal to 1 is read as local-source; any other value takes
    // the source from the remote vector. A negative Target means there is nothing on the other
    // side.
    const bool localSource = (r.Kind & 3) == 1;
    const auto &src = localSource ? local : remote;
    const auto &dst = localSource ? remote : local;
    // Status is printed in hex and Action in decimal, followed by SyncStatusText for the mode,
    // giving the shape of expected rows such as "a.txt>a.txt a6 3 ...".
    return QStringLiteral("%1>%2 %3 %4 %5")
        .arg(QString::fromUtf8(src[size_t(r.Source)].Name),
             r.Target < 0 ? QStringLiteral("-") : QString::fromUtf8(dst[size_t(r.Target)].Name),
             QString::number(r.Status, 16), QString::number(r.Action), SyncStatusText(r, mode));
}

}  // namespace

// Table-driven checks of CompareFolders and its status texts, the transfers it proposes,
// ApplyUploadedPairs and MirrorTransfers.
class TestFolderCompare : public QObject {
    Q_OBJECT

private slots:
    void compare_data()
    {
        // mode holds a TSyncMode as an int; compare casts it back.
        QTest::addColumn<int>("mode");
        // Letters of the boxes cleared: c case, d folders, s size, t date; h compares digests.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("remote");
        // Expected rendered rows, in the order CompareFolders returns them; in smBoth a matched
        // pair gives two rows, one per direction.
        QTest::addColumn<QStringList>("rows");
        // Reference remote-style file; several rows compare a local file against it.
        const QString a = QStringLiteral("a.txt 10 2024-03-01T12:00:00");
        // The local file is both larger and later than the remote one, so the row proposes action
        // 3 and its text names both differences.
        QTest::newRow("upload: newer and larger") << int(smUpload) << QString()
            << QStringList{QStringLiteral("a.txt 20 2024-03-02T08:00:10")} << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("a.txt>a.txt a6 3 大小不同 和 日期不同")};
        // In smBoth the pair appears twice, local to remote first. Here the upload is proposed and
        // the reverse row is skipped.
        QTest::newRow("both: remote older") << int(smBoth) << QString()
            << QStringList{QStringLiteral("a.txt 10 2024-03-02T08:00:10")} << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("a.txt>a.txt 84 3 日期较新"), QStringLiteral("a.txt>a.txt 144 2 已跳过")};
        // Local 12:00:30 against a remote listing minute of 12:00 counts as the same date, so only
        // the size differs.
        QTest::newRow("both: other size, same date") << int(smBoth) << QString()
            << QStringList{QStringLiteral("a.txt 11 2024-03-01T12:00:30")} << QStringList{a}
            << QStringList{QStringLiteral("a.txt>a.txt 22 3 大小不同"), QStringLiteral("a.txt>a.txt 112 2 已跳过")};
        // The local file is older but of another size. The upload row declines because its source
        // is older, while the download row proposes action 4.
        QTest::newRow("both: local older and other size") << int(smBoth) << QString()
            << QStringList{QStringLiteral("a.txt 11 2024-02-01T12:00:30")} << QStringList{a}
            << QStringList{QStringLiteral("a.txt>a.txt 66 2 不要传输，因为源文件比较旧"),
                           QStringLiteral("a.txt>a.txt 96 4 大小不同 和 日期较新")};
        // Entries only on the remote side get target "-" and status 1. Folders are reported like
        // files, with their own text.
        QTest::newRow("download: only there, folders too") << int(smDownload) << QString()
            << QStringList{} << QStringList{a, QStringLiteral("sub - 2024-03-01T12:00 dir")}
            << QStringList{QStringLiteral("a.txt>- 1 4 文件丢失"), QStringLiteral("sub>- 1 4 目录丢失")};
        // Clearing d drops folders entirely, so nothing is left to report.
        QTest::newRow("folders left out") << int(smUpload) << QStringLiteral("d")
            << QStringList{QStringLiteral("sub - 2024-03-01T12:00:00 dir")} << QStringList{} << QStringList{};
        // Two folders of one name match even though their sizes and dates differ.
        QTest::newRow("folders meet: never sized or dated") << int(smUpload) << QString()
            << QStringList{QStringLiteral("sub 4096 2024-03-05T12:00:00 dir")} << QStringList{QStringLiteral("sub 512 2024-03-01T12:00 dir")}
            << QStringList{QStringLiteral("sub>sub 0 2 好的，不要传输")};
        // NoCase is on unless c is cleared, so README and readme pair up.
        QTest::newRow("same name, other case") << int(smUpload) << QString()
            << QStringList{QStringLiteral("README 10 2024-03-01T12:00:00")} << QStringList{QStringLiteral("readme 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("README>readme 0 2 好的，不要传输")};
        // With case counting, the two names stay unpaired. Each side reports its file missing,
        // local rows first.
        QTest::newRow("case counts") << int(smBoth) << QStringLiteral("c")
            << QStringList{QStringLiteral("README 10 2024-03-01T12:00:00")} << QStringList{QStringLiteral("readme 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("README>- 1 3 文件丢失"), QStringLiteral("readme>- 1 4 文件丢失")};
        // Both remote names match a.TXT without case. The first in the remote vector is taken,
        // although the second has the same size.
        QTest::newRow("first target in its order wins") << int(smUpload) << QString()
            << QStringList{QStringLiteral("a.TXT 10 2024-03-01T12:00:00")}
            << QStringList{QStringLiteral("A.txt 99 2024-03-01T12:00"), a}
            << QStringList{QStringLiteral("a.TXT>A.txt 12 3 大小不同")};
        // With size and date cleared and digests not asked for, nothing is compared, so very
        // different files count as equal.
        QTest::newRow("nothing compared") << int(smUpload) << QStringLiteral("st")
            << QStringList{QStringLiteral("a.txt 99 2025-01-01T00:00:00")} << QStringList{a}
            << QStringList{QStringLiteral("a.txt>a.txt 0 2 好的，不要传输")};
        // A file and a folder of one name pair up but get status 0 in both directions, and no
        // transfer.
        QTest::newRow("a file meets a folder") << int(smBoth) << QString()
            << QStringList{QStringLiteral("a.txt 10 2025-01-01T00:00:00")} << QStringList{QStringLiteral("a.txt - 2024-01-01 dir")}
            << QStringList{QStringLiteral("a.txt>a.txt 0 2 好的，不要传输"), QStringLiteral("a.txt>a.txt 0 2 好的，不要传输")};
        // The listing shows minutes: seconds on this side are no difference; a whole minute is.
        QTest::newRow("dates at the listing's minute") << int(smUpload) << QString()
            << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00:59"), QStringLiteral("b 10 2024-03-01T12:01:00")}
            << QStringList{a, QStringLiteral("b 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("a.txt>a.txt 0 2 好的，不要传输"), QStringLiteral("b>b 84 3 日期不同")};
        // A 2020 remote date without a time is read at day precision. The same day matches any
        // local time on it, while the day before makes the remote source older, so the download
        // declines.
        QTest::newRow("an old listing line knows the day") << int(smDownload) << QString()
            << QStringList{QStringLiteral("old 10 2020-01-05T17:33:12"), QStringLiteral("older 10 2020-01-05T17:33:12")}
            << QStringList{QStringLiteral("old 10 2020-01-05"), QStringLiteral("older 10 2020-01-04")}
            << QStringList{QStringLiteral("old>old 0 2 好的，不要传输"), QStringLiteral("older>older 44 2 不要传输，因为源文件比较旧")};
        // The remote side's "-" size and its 1899-12-29 date produce no difference against a fully
        // known local file.
        QTest::newRow("unknown sizes and dates are no difference") << int(smDownload) << QString()
            << QStringList{a} << QStringList{QStringLiteral("a.txt - 1899-12-29")}
            << QStringList{QStringLiteral("a.txt>a.txt 0 2 好的，不要传输")};
        // Digests tell files of one size and date apart, where both sides know them.
        const QString sameA = QStringLiteral("a.txt 10 2024-03-01T12:00:00 #aa");
        // Digests decide only where both sides have one: a.txt differs, b matches, and c has no
        // remote digest and stays equal.
        QTest::newRow("digests differ") << int(smUpload) << QStringLiteral("h")
            << QStringList{sameA, QStringLiteral("b 10 2024-03-01T12:00:00 #cc"), QStringLiteral("c 10 2024-03-01T12:00:00 #dd")}
            << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00 #bb"), QStringLiteral("b 10 2024-03-01T12:00 #cc"),
                           QStringLiteral("c 10 2024-03-01T12:00")}
            << QStringList{QStringLiteral("a.txt>a.txt 200 3 校验值不同"), QStringLiteral("b>b 0 2 好的，不要传输"),
                           QStringLiteral("c>c 0 2 好的，不要传输")};
        // Without h the differing digests are not looked at.
        QTest::newRow("digests not compared") << int(smUpload) << QString()
            << QStringList{sameA} << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00 #bb")}
            << QStringList{QStringLiteral("a.txt>a.txt 0 2 好的，不要传输")};
        // With equal dates in smBoth, a digest difference is uploaded and the reverse row skipped.
        QTest::newRow("both: digests differ, the local side wins") << int(smBoth) << QStringLiteral("h")
            << QStringList{sameA} << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00 #bb")}
            << QStringList{QStringLiteral("a.txt>a.txt 200 3 校验值不同"), QStringLiteral("a.txt>a.txt 300 2 已跳过")};
        // The digests differ, but the remote source is a day older, so the download row is
        // declined as older.
        QTest::newRow("download: digests differ, the remote file older")
            << int(smDownload) << QStringLiteral("h") << QStringList{QStringLiteral("a.txt 10 2024-03-02T12:00:00 #aa")}
            << QStringList{QStringLiteral("a.txt 10 2024-03-01T12:00 #bb")}
            << QStringList{QStringLiteral("a.txt>a.txt 244 2 不要传输，因为源文件比较旧")};
        // Local "." and "..", and the local link ln, give no row. The remote folder link d does
        // not match, so local d is missing. The remote link f is not a folder and pairs with local
        // f as equal.
        QTest::newRow("links, dot folders") << int(smUpload) << QString()
            << QStringList{QStringLiteral(".. - 2024-03-01T12:00:00 dir"), QStringLiteral(". - 2024-03-01T12:00:00 dir"),
                           QStringLiteral("ln 10 2024-03-01T12:00:00 link"), QStringLiteral("d - 2024-03-01T12:00:00 dir"),
                           QStringLiteral("f 10 2024-03-01T12:00:00")}
            << QStringList{QStringLiteral("d - 2024-03-01T12:00 dir link"), QStringLiteral("f 10 2024-03-01T12:00 link")}
            << QStringList{QStringLiteral("d>- 1 3 目录丢失"), QStringLiteral("f>f 0 2 好的，不要传输")};
    }

    // Each letter in options clears a box, except h, which switches digest comparison on.
    void compare()
    {
        QFETCH(int, mode);
        QFETCH(QString, options);
        QFETCH(QStringList, local);
        QFETCH(QStringList, remote);
        QFETCH(QStringList, rows);
        TSyncOptions o;
        // NoCase is the inverse of the c letter: clearing c makes case matter.
        o.NoCase = !options.contains(QLatin1Char('c'));
        o.IncludeDirs = !options.contains(QLatin1Char('d'));
        o.CompareSize = !options.contains(QLatin1Char('s'));
        o.CompareDate = !options.contains(QLatin1Char('t'));
        o.CompareDigest = options.contains(QLatin1Char('h'));
        const auto l = Side(local, true);
        const auto r = Side(remote, false);
        QStringList got;
        // Rows are rendered against the same vectors their indices refer to.
        for (const TSyncRow &row : CompareFolders(l, r, TSyncMode(mode), o))
            got << Render(row, l, r, TSyncMode(mode));
        QCOMPARE(got, rows);
    }

    // Two folders that differ in every way the comparison knows, proposed in each direction
    // with each option cleared: "U:" uploads, "D:" downloads, a folder with "/".
    void proposal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("options");  // letters of the boxes cleared, as above
        QTest::addColumn<QString>("proposal");
        // Each entry gives, for one set of cleared letters, the expected proposal per mode; the
        // loop below turns it into three rows.
        const struct {
            const char *options, *upload, *download, *both;
        } cases[] = {
            {"", "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt U:localdir/",
             "D:theirs.txt D:older.txt D:larger.txt D:oldsmall.txt D:remotedir/",
             "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt U:localdir/ D:theirs.txt D:older.txt D:oldsmall.txt D:remotedir/"},
            {"c", "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt U:README U:localdir/",
             "D:theirs.txt D:older.txt D:larger.txt D:oldsmall.txt D:readme D:remotedir/",
             "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt U:README U:localdir/ D:theirs.txt D:older.txt "
             "D:oldsmall.txt D:readme D:remotedir/"},
            {"d", "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt", "D:theirs.txt D:older.txt D:larger.txt D:oldsmall.txt",
             "U:only.txt U:newer.txt U:larger.txt U:newlarge.txt D:theirs.txt D:older.txt D:oldsmall.txt"},
            // Dates not compared: a file of another size goes over even when it is older.
            {"t", "U:only.txt U:larger.txt U:newlarge.txt U:oldsmall.txt U:localdir/",
             "D:theirs.txt D:larger.txt D:newlarge.txt D:oldsmall.txt D:remotedir/",
             "U:only.txt U:larger.txt U:newlarge.txt U:oldsmall.txt U:localdir/ D:theirs.txt D:remotedir/"},
            {"s", "U:only.txt U:newer.txt U:newlarge.txt U:localdir/", "D:theirs.txt D:older.txt D:oldsmall.txt D:remotedir/",
             "U:only.txt U:newer.txt U:newlarge.txt U:localdir/ D:theirs.txt D:older.txt D:oldsmall.txt D:remotedir/"},
            {"st", "U:only.txt U:localdir/", "D:theirs.txt D:remotedir/", "U:only.txt U:localdir/ D:theirs.txt D:remotedir/"},
        };
        // The row names carry the letters, so a failing row shows which boxes were cleared.
        for (const auto &c : cases) {
            const QString o = QString::fromLatin1(c.options);
            QTest::addRow("upload, cleared: %s", c.options) << int(smUpload) << o << QString::fromUtf8(c.upload);
            QTest::addRow("download, cleared: %s", c.options) << int(smDownload) << o << QString::fromUtf8(c.download);
            QTest::addRow("both, cleared: %s", c.options) << int(smBoth) << o << QString::fromUtf8(c.both);
        }
    }

    // Only rows with an action count. Each is shown as U: or D: with a trailing / for folders and
    // joined in CompareFolders' order.
    void proposal()
    {
        QFETCH(int, mode);
        QFETCH(QString, options);
        QFETCH(QString, proposal);
        // Local dates to the second, the listing's to the minute (or the day for "oldsmall").
        const auto local = Side({QStringLiteral(".. - 2024-03-01T12:00:00 dir"), QStringLiteral(". - 2024-03-01T12:00:00 dir"),
                                 QStringLiteral("self - 2024-03-01T12:00:00 dir link"),
                                 QStringLiteral("only.txt 5 2024-03-01T10:00:00"),
                                 QStringLiteral("newer.txt 20 2024-03-02T08:00:10"),
                                 QStringLiteral("older.txt 10 2024-02-01T12:00:30"),
                                 QStringLiteral("larger.txt 30 2024-03-01T12:00:30"),
                                 QStringLiteral("newlarge.txt 40 2024-03-05T09:00:00"),
                                 QStringLiteral("oldsmall.txt 5 2023-12-31T23:59:59"),
                                 QStringLiteral("README 7 2024-03-01T12:00:00"), QStringLiteral("same.txt 10 2024-03-01T12:00:00"),
                                 QStringLiteral("sub - 2024-03-09T12:00:00 dir"), QStringLiteral("localdir - 2024-03-01T12:00:00 dir"),
                                 QStringLiteral("clash 10 2025-01-01T00:00:00")},
                                true);
        // Remote clash is a folder where the local side has a file, and loop is a folder link;
        // neither appears in any expected proposal, and neither does sub.
        const auto remote = Side({QStringLiteral(".. - 2024-03-01T12:00 dir"), QStringLiteral(". - 2024-03-01T12:00 dir"),
                                  QStringLiteral("theirs.txt 5 2024-03-01T12:00"), QStringLiteral("newer.txt 20 2024-03-01T12:00"),
                                  QStringLiteral("older.txt 10 2024-03-01T12:00"), QStringLiteral("larger.txt 10 2024-03-01T12:00"),
                                  QStringLiteral("newlarge.txt 10 2024-03-01T12:00"), QStringLiteral("oldsmall.txt 50 2024-03-01"),
                                  QStringLiteral("readme 7 2024-03-01T12:00"), QStringLiteral("same.txt 10 2024-03-01T12:00"),
                                  QStringLiteral("sub - 2024-03-01T12:00 dir"), QStringLiteral("remotedir - 2024-03-01T12:00 dir"),
                                  QStringLiteral("clash - 2024-03-01T12:00 dir"), QStringLiteral("loop - 2024-03-01T12:00 dir link")},
                                 false);
        // Only c, d, s and t are read here; CompareDigest keeps its default.
        TSyncOptions o;
        o.NoCase = !options.contains(QLatin1Char('c'));
        o.IncludeDirs = !options.contains(QLatin1Char('d'));
        o.CompareSize = !options.contains(QLatin1Char('s'));
        o.CompareDate = !options.contains(QLatin1Char('t'));
        QStringList got;
        for (const TSyncRow &row : CompareFolders(local, remote, TSyncMode(mode), o)) {
            if (row.Action == saNone)
                continue;
            // Source is an index into the side the transfer reads from: local for uploads, remote
            // otherwise.
            const TSyncEntry &e = row.Action == saUpload ? local[size_t(row.Source)] : remote[size_t(row.Source)];
            got << (row.Action == saUpload ? QStringLiteral("U:") : QStringLiteral("D:")) + QString::fromUtf8(e.Name)
                    + (e.IsDir ? QStringLiteral("/") : QString());
        }
        QCOMPARE(got.join(QLatin1Char(' ')), proposal);
    }

    // A pair uploaded where the server kept the upload's own time: while neither side changed,
    // a comparison both ways proposes nothing; a change on either side shows again.
    void uploadedPairs_data()
    {
        QTest::addColumn<QString>("localLine");
        QTest::addColumn<QString>("remoteLine");
        QTest::addColumn<QString>("proposal");
        // The local time is the uploaded file's own time; the remote listing shows the later
        // minute the server stored.
        const QString local = QStringLiteral("up.bin 100 2024-03-01T10:00:41"), remote = QStringLiteral("up.bin 100 2024-03-09T08:15");
        QTest::newRow("unchanged") << local << remote << QString();
        // A local time later than the one recorded at upload brings the upload back.
        QTest::newRow("local changed") << QStringLiteral("up.bin 100 2024-03-10T09:00:00") << remote << QStringLiteral("U:up.bin");
        // A remote minute other than the recorded one brings a download back.
        QTest::newRow("remote changed") << local << QStringLiteral("up.bin 100 2024-03-10T07:00") << QStringLiteral("D:up.bin");
    }
    void uploadedPairs()
    {
        QFETCH(QString, localLine);
        QFETCH(QString, remoteLine);
        QFETCH(QString, proposal);
        const auto local = Side({localLine}, true);
        auto remote = Side({remoteLine}, false);
        // The times right after the upload: the remote one to the second, as MDTM gives it.
        const TUploadedPair pair{"up.bin", 100, Entry("up.bin 100 2024-03-01T10:00:41", true).Date,
                                 Entry("up.bin 100 2024-03-09T08:15:07", true).Date};
        // Both recorded times are built with Entry(..., true) only to get day values to the
        // second; the pair is applied before the comparison runs.
        ApplyUploadedPairs(local, remote, {pair});
        QStringList got;
        for (const TSyncRow &row : CompareFolders(local, remote, smBoth, TSyncOptions())) {
            if (row.Action != saNone)
                got << (row.Action == saUpload ? QStringLiteral("U:") : QStringLiteral("D:")) + QString::fromUtf8(remote.front().Name);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), proposal);
    }

    // What a one-way mirror sends, by the row the comparison made.
    void mirrorTransfers_data()
    {
        // Each row gives a status, whether the entry kinds differ, and the expected
        // MirrorTransfers result for a full mirror and for newer-only.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kindDiffers");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("onlyNewer");
        QTest::newRow("missing") << int(ssMissing) << false << true << true;
        QTest::newRow("same") << 0 << false << false << false;
        QTest::newRow("newer") << (ssDateDiffers | ssNewer) << false << true << true;
        // An older target date alone is sent in neither mode.
        QTest::newRow("older: the copy a transfer left") << (ssDateDiffers | ssOlder) << false << false << false;
        // A size difference is sent by the full mirror but not when only newer files go; the same
        // holds for an older file of another size and for a digest difference.
        QTest::newRow("other size, same date") << (ssSizeDiffers | ssLarger) << false << true << false;
        QTest::newRow("other size, older") << (ssSizeDiffers | ssSmaller | ssDateDiffers | ssOlder) << false << true << false;
        QTest::newRow("other digest") << int(ssDigestDiffers) << false << true << false;
        // Entries of different kinds are not sent in either mode.
        QTest::newRow("a file meets a folder") << 0 << true << false << false;
    }

    // Only Status and KindDiffers are set; the rest of the row keeps TSyncRow's defaults.
    void mirrorTransfers()
    {
        QFETCH(int, status);
        QFETCH(bool, kindDiffers);
        QFETCH(bool, all);
        QFETCH(bool, onlyNewer);
        TSyncRow row;
        row.Status = status;
        row.KindDiffers = kindDiffers;
        // The bool argument selects newer-only: false first, then true.
        QCOMPARE(MirrorTransfers(row, false), all);
        QCOMPARE(MirrorTransfers(row, true), onlyNewer);
    }
};

// Runs the test slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestFolderCompare)
#include "tst_foldercompare.moc"
