/*
 * Checks the MLSD parsers against the LIST parser and against fixed expected values, with local
 * time pinned to UTC+8 so every expected local time is exact. The lines_data table drives lines(),
 * which compares ParseMlsdLine, IsFactsLine and ParseDirLine on the same line. listing() feeds a
 * whole MLSD reply to TListingParser in chunks of different sizes. The remaining tests cover
 * minute rounding of day-count times and reading a multi-line MLST reply.
 */
#include "daycount.h"
#include "listing.h"
#include "mlsdparser.h"

#include <QtTest/QTest>

#include <ctime>

// Machine-readable listings: the entries must match what a LIST line of the same file gives,
// with the UTC time turned into local time to the second. A LIST reply in MLSD's form reads
// the same as the MLSD reply.
class TestMlsd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // POSIX "CST-8" means UTC+8 with no daylight saving. tzset makes the C library reread TZ;
        // without it, the expected local times below would follow the machine's zone.
        qputenv("TZ", "CST-8");  // eight hours east of UTC, no daylight saving
        tzset();
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("flags");  // "d" folder, "l" link
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QByteArray>("owner");
        QTest::addColumn<QString>("local");  // "yyyy-MM-dd hh:mm:ss" in UTC+8, "" for none
        QTest::addColumn<bool>("inList");    // a LIST reply of this line reads the same
        // Captured by reference, so each row picks up the value at call time; the rows after the
        // switch to false get inList false.
        bool inList = true;
        const auto row = [&inList](const char *tag, const QByteArray &line, bool ok, const QByteArray &name,
                                   qint64 size, const char *flags, const QByteArray &attributes,
                                   const QByteArray &owner, const char *local) {
            QTest::newRow(tag) << line << ok << name << size << QByteArray(flags) << attributes << owner
                               << QString::fromLatin1(local) << inList;
        };
        // 20240310235959 UTC plus eight hours rolls over to 2024-03-11 07:59:59. A size of
        // 5368709120 only fits because the column is qint64.
        row("pyftpdlib file",
            "type=file;size=5368709120;modify=20240310235959;perm=radfw;unix.mode=0644;unix.uid=1000;"
            "unix.gid=100;unique=803g1a; big.iso",
            true, "big.iso", 5368709120LL, "", "-rw-r--r--", "1000 100", "2024-03-11 07:59:59");
        // Fact names match in any case. Sizd supplies the size when no size fact is given. Mode
        // 755 on a dir reads drwxr-xr-x, and 1999-12-31 16:00 UTC becomes midnight on 2000-01-01.
        row("folder with owner names", "Type=dir;Sizd=4096;Modify=19991231160000;UNIX.mode=755;unix.owner=ftp;"
                                       "unix.group=ftp; pub",
            true, "pub", 4096, "d", "drwxr-xr-x", "ftp ftp", "2000-01-01 00:00:00");
        // The .123 fraction is accepted, and 00:00 UTC becomes 08:00. A slink row is expected to
        // set both IsDir and IsLink.
        row("link", "type=OS.unix=slink:/srv/target;modify=20240101000000.123; latest", true, "latest", -1, "dl",
            "", "", "2024-01-01 08:00:00");
        row("symlink spelling", "type=OS.unix=symlink;unix.mode=0777; l", true, "l", -1, "dl", "lrwxrwxrwx", "", "");
        // Only the single blank after the last fact is dropped, so the name keeps its leading
        // blank, its trailing blank and its semicolons.
        row("name with blanks and semicolons", "type=file;size=0;  a b;c=d ", true, " a b;c=d ", 0, "", "", "", "");
        row("facts in any case", "Type=Dir;Modify=20231201080000.123;Perm=flcdmpe; My Folder", true, "My Folder", -1,
            "d", "", "", "2023-12-01 16:00:00");
        row("perm and unique only", "type=file;size=1234;modify=20240131123045;perm=adfrw;unique=803U1A; a; b.txt",
            true, "a; b.txt", 1234, "", "", "", "2024-01-31 20:30:45");
        row("large size, no type", "size=99999999999;modify=20240131123045; big.iso", true, "big.iso",
            99999999999LL, "", "", "", "2024-01-31 20:30:45");
        row("unix facts in capitals", "type=file;size=0;UNIX.mode=0644;UNIX.owner=alice;UNIX.group=staff; empty",
            true, "empty", 0, "", "-rw-r--r--", "alice staff", "");
        // With owner x set, setuid 4 shows as lowercase s in the owner triple.
        row("setuid and sticky bits", "type=file;unix.mode=4754; s", true, "s", -1, "", "-rwsr-xr--", "", "");
        row("Python's octal spelling", "type=file;unix.mode=0o640; p", true, "p", -1, "", "-rw-r-----", "", "");
        // Sticky bit 1 with others lacking x shows as uppercase T.
        row("sticky without x", "type=dir;unix.mode=1776; t", true, "t", -1, "d", "drwxrwxrwT", "", "");
        row("size wins over sizd", "type=dir;size=1;sizd=2; x", true, "x", 1, "d", "", "", "");
        // February 30 is not a real date, so ModTime stays -1 while the rest of the line still
        // parses.
        row("bad time dropped", "type=file;modify=20240230120000; feb30", true, "feb30", -1, "", "", "", "");
        row("short time dropped", "type=file;modify=2024031012; t", true, "t", -1, "", "", "", "");
        row("negative size ignored", "type=file;size=-5; n", true, "n", -1, "", "", "", "");
        row("line end removed", "type=file;size=1; crlf\r", true, "crlf", 1, "", "", "", "");
        // The cdir and pdir types, and the names "." and "..", make the parse return false while
        // the name is still filled in.
        row("current folder", "type=cdir;modify=20240101000000; /pub", false, ".", -1, "", "", "", "");
        row("parent folder", "type=PDIR; ..", false, "..", -1, "", "", "", "");
        row("parent folder as a plain folder", "type=dir;unique=7; ..", false, "..", -1, "", "", "", "");
        row("current folder as a file", "type=file;size=1; .", false, ".", -1, "", "", "", "");
        // Only the MLSD reply is read this leniently.
        inList = false;
        // These rows are not facts lines for LIST, so only the MLSD result is checked.
        row("no facts", " bare", true, "bare", -1, "", "", "", "");
        row("facts not ended", "type=file;size=5 name", true, "name", 5, "", "", "", "");
        row("no name", "type=file;size=1;", false, "", -1, "", "", "", "");
        row("blank but no name", "type=file;size=1; ", false, "", -1, "", "", "", "");
    }
    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(bool, inList);
        TFtpDirInfo info, listed;
        QCOMPARE(ParseMlsdLine(line, info), ok);
        QCOMPARE(IsFactsLine(line), inList);
        if (inList) {
            // The reference date 2024-03-10 is passed to the LIST parser; both parsers must yield
            // identical fields.
            QCOMPARE(ParseDirLine(line, listed, QDate(2024, 3, 10)), ok);
            QCOMPARE(listed.Name, info.Name);
            QCOMPARE(listed.Size, info.Size);
            QCOMPARE(listed.IsDir, info.IsDir);
            QCOMPARE(listed.IsLink, info.IsLink);
            QCOMPARE(listed.Attributes, info.Attributes);
            QCOMPARE(listed.Owner, info.Owner);
            QCOMPARE(listed.ModTime, info.ModTime);
        }
        QFETCH(QByteArray, name);
        QCOMPARE(info.Name, name);
        // When parsing fails, only the name is checked.
        if (!ok)
            return;
        QFETCH(qint64, size);
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, attributes);
        QFETCH(QByteArray, owner);
        QFETCH(QString, local);
        QCOMPARE(info.Size, size);
        QCOMPARE(info.IsDir, flags.contains('d'));
        QCOMPARE(info.IsLink, flags.contains('l'));
        QCOMPARE(info.Attributes, attributes);
        QCOMPARE(info.Owner, owner);
        if (local.isEmpty()) {
            // A missing or rejected time is stored as -1.0.
            QCOMPARE(info.ModTime, -1.0);
        } else {
            const QDateTime t = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            // Days since 1899-12-30 plus the fraction of the day; for example, 2024-01-01 08:00:00
            // gives a whole-day count plus 1/3.
            const double days = QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
            // The tolerance is 0.1 second expressed in days. On failure, the parsed time is
            // printed.
            QVERIFY2(qAbs(info.ModTime - days) < 0.1 / 86400, qPrintable(DaysToDateTime(info.ModTime).toString()));
        }
    }

    // A LIST reply of lines that only look like facts reads none of them as MLSD.
    void noFactsInListReplies()
    {
        for (const char *line : {"type=file;size=5 name", "500 Unknown command.", "type=file;size=5;"}) {
            TFtpDirInfo info;
            QVERIFY2(!ParseDirLine(QByteArray(line), info, QDate(2024, 3, 10)), line);
        }
    }

    // A whole MLSD listing in pieces of any size: the folder's own entries (also by name only)
    // and a repeated name are left out, a line without a name is kept as unreadable.
    void listing()
    {
        // The expected result drops the cdir, pdir and dir ".." lines and the second "a", whose
        // size is 9, so the first "a" keeps size 3. "garbage" goes to Unreadable. The last line
        // has no CRLF, so Finish must flush it.
        const QByteArray text = "type=cdir;modify=20240101000000; .\r\n"
                                "type=pdir; ..\r\n"
                                "type=dir; ..\r\n"
                                "type=file;size=3; a\r\n"
                                "garbage\r\n"
                                "type=dir; b\r\n"
                                "type=file;size=9; a\r\n"
                                "type=file;size=4; c";
        // Piece sizes of 1 and 5 split lines and CRLF pairs across Add calls; 4096 delivers the
        // whole text in one call.
        for (qsizetype piece : {1, 5, 4096}) {
            TListingParser parser(QDate(2024, 3, 10), TListingFormat::Mlsd);
            for (qsizetype at = 0; at < text.size(); at += piece)
                parser.Add(QByteArrayView(text).sliced(at, qMin(piece, text.size() - at)));
            const TListing got = parser.Finish();
            QList<QByteArray> names;
            for (const TFtpDirInfo &info : got.Entries)
                names << info.Name + '=' + QByteArray::number(info.Size);
            QCOMPARE(names, (QList<QByteArray>{"a=3", "b=-1", "c=4"}));
            QCOMPARE(got.Unreadable, QList<QByteArray>{"garbage"});
        }
    }

    // Times to the second show in the minute they fall in, never the next one.
    void minuteOfSeconds()
    {
        // Day 19000 after the Unix epoch at 12:00 is minute 720.
        const qint64 noon = 19000LL * 86400 + 12 * 3600;
        // Even second 30 must stay in minute 720 rather than round up.
        for (const qint64 second : {0, 1, 29, 30, 59})
            QCOMPARE(MinuteOfDays(DaysFromUnixTime(noon + second)), 720);
        QCOMPARE(MinuteOfDays(DaysFromUnixTime(noon + 60)), 721);
        // 23:59:59 is the last minute of the day, 1439.
        QCOMPARE(MinuteOfDays(DaysFromUnixTime(noon + 12 * 3600 - 1)), 1439);
    }

    void mlstReply()
    {
        TFtpDirInfo info;
        // The fact line in the reply starts with a blank, and the name is the full path.
        QVERIFY(ParseMlstReply({"250-Listing /pub/f", " type=file;size=77;modify=20240101000000; /pub/f", "250 End"},
                               info));
        QCOMPARE(info.Name, QByteArray("/pub/f"));
        QCOMPARE(info.Size, qint64(77));
        // A failed parse resets Size to -1 even though info held 77 from the previous call.
        QVERIFY(!ParseMlstReply({"250 nothing"}, info));
        QCOMPARE(info.Size, qint64(-1));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMlsd)
#include "tst_mlsd.moc"
