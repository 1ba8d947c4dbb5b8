// Listing forms beyond the main layouts: other locales' dates, Unix variants, VMS, OS/400,
// DOS links, size-first and MVS lines, and "." and ".." in every layout.
#include "listdates_extra.h"
#include "listforms.h"
#include "listing.h"
#include "tlistingstream.h"
#include "listrows.h"

#include <algorithm>
#include <cmath>

using namespace ListRows;

namespace {

// This tries the plain Unix reader first, then the variant reader, then the no-date reader. Each
// comma expression resets e before the next try, so no fields from a failed attempt carry over.
bool UnixAnyReader(const char *line, qsizetype len, TFtpDirEntry &e)
{
    return ParseUnixLine(line, len, e, kToday) || (e = TFtpDirEntry(), ParseUnixVariantLine(line, len, e, kToday)) ||
           (e = TFtpDirEntry(), ParseUnixNoDateLine(line, len, e));
}

// The same pattern is used for VMS: the plain reader, then the variant with e cleared in between.
bool VmsAnyReader(const char *line, qsizetype len, TFtpDirEntry &e)
{
    return ParseVmsLine(line, len, e) || (e = TFtpDirEntry(), ParseVmsVariantLine(line, len, e));
}

// OS/400 lines are tried with the plain reader, then the variant, with e reset before the second
// try.
bool Os400AnyReader(const char *line, qsizetype len, TFtpDirEntry &e)
{
    return ParseOs400Line(line, len, e) || (e = TFtpDirEntry(), ParseOs400VariantLine(line, len, e));
}

// Size-first lines are tried with the numeric reader first, then the size-first variant on a
// cleared entry.
bool SizeFirstAnyReader(const char *line, qsizetype len, TFtpDirEntry &e)
{
    return ParseNumericLine(line, len, e) || (e = TFtpDirEntry(), ParseSizeFirstVariantLine(line, len, e));
}

// This is the permission field of an ordinary file, used as the expected attributes in most Unix
// rows.
const char kRw[] = "-rw-r--r--";

}  // namespace

// Most slots here are table-driven. A _data slot lays out columns with AddColumns and rows with
// Row or Reject, and its partner hands CheckLine the reader for that layout. CheckLine runs the
// full ParseDirLine and then requires that reader to accept the line on its own. Reject rows
// expect every layout to refuse the line and the record to be left cleared.
class TestListForms : public QObject {
    Q_OBJECT

private slots:
    // Today is 2024-03-10: a date without a year after 11 March is last year's.
    void unixLocaleDates_data()
    {
        AddColumns();
        // The year is given here, so nothing is inferred. The owner field joins the owner and
        // group words with one blank.
        Row("utf-8 month mark, year", "-rw-r--r--  1 user group 1234 11月  3  2019 report.txt", true, "report.txt",
            1234, "", kRw, "user group", "2019-11-03");
        // With only a time, the year comes from kToday: 9 July lies after 11 March, so it falls in
        // 2023.
        Row("utf-8 month and day marks, time", "-rw-r--r-- 1 user group 1234 7月 9日 08:41 a.txt", true, "a.txt",
            1234, "", kRw, "user group", "2023-07-09 08:41");
        Row("all three marks", "drwxr-xr-x 2 user group 4096 11月 3日 2019年 photos", true, "photos", 4096, "d",
            "drwxr-xr-x", "user group", "2019-11-03");
        Row("one token", "-rw-r--r-- 1 u g 5 2019年11月3日 a b", true, "a b", 5, "", kRw, "u g", "2019-11-03");
        Row("korean year first", "-rw-r--r-- 1 user group 1234 2017년 3월 14일 notes.txt", true, "notes.txt", 1234,
            "", kRw, "user group", "2017-03-14");
        Row("korean with time", "-rw-r--r-- 1 user group 1234 3월 14일 14:02 a", true, "a", 1234, "", kRw,
            "user group", "2023-03-14 14:02");
        // These are the same dates in legacy multi-byte code pages. The name bytes are compared
        // exactly as they are, with no decoding.
        Row("gbk", "-rw-r--r-- 1 user group 99 11\xD4\xC2 3\xC8\xD5 2019\xC4\xEA \xB1\xA8\xB8\xE6", true,
            "\xB1\xA8\xB8\xE6", 99, "", kRw, "user group", "2019-11-03");
        Row("shift_jis", "-rw-r--r-- 1 user group 99 7\x8C\x8E 9\x93\xFA 08:41 sjis", true, "sjis", 99, "", kRw,
            "user group", "2023-07-09 08:41");
        Row("euc-kr", "-rw-r--r-- 1 user group 99 2017\xB3\xE2 3\xBF\xF9 14\xC0\xCF k", true, "k", 99, "", kRw,
            "user group", "2017-03-14");
        // The day comes first here, with a dot after it, before the month word.
        Row("german utf-8 day first", "-rw-r--r-- 1 user group 1234 3. März 2004 a", true, "a", 1234, "", kRw,
            "user group", "2004-03-03");
        Row("french utf-8", "-rw-r--r-- 1 user group 1234 déc. 24 2019 a", true, "a", 1234, "", kRw,
            "user group", "2019-12-24");
        Row("hungarian", "-rw-r--r-- 1 user group 1234 márc 3 2019 a", true, "a", 1234, "", kRw, "user group",
            "2019-03-03");
        // 28 February lies before today, so a date with a time keeps the current year, 2024.
        Row("hungarian febr", "-rw-r--r-- 1 user group 1234 febr 28 12:00 a", true, "a", 1234, "", kRw,
            "user group", "2024-02-28 12:00");
        // In the year-first form, dots follow the year, the month word and the day.
        Row("hungarian year first", "-rw-r--r-- 1 user group 1234 2019. okt. 3. a", true, "a", 1234, "", kRw,
            "user group", "2019-10-03");
        Row("hungarian year first, time", "-rw-r--r-- 1 user group 1234 2024. márc. 3. 12:00 a b", true, "a b", 1234, "",
            kRw, "user group", "2024-03-03 12:00");
        Row("russian utf-8", "-rw-r--r-- 1 user group 1234 янв 31 12:00 a", true, "a", 1234, "", kRw,
            "user group", "2024-01-31 12:00");
        Row("finnish", "-rw-r--r-- 1 user group 1234 tammi 31 2019 a", true, "a", 1234, "", kRw, "user group",
            "2019-01-31");
        Row("turkish", "-rw-r--r-- 1 user group 1234 Şub 5 2019 a", true, "a", 1234, "", kRw, "user group",
            "2019-02-05");
        Row("portuguese", "-rw-r--r-- 1 user group 1234 out 5 2019 a", true, "a", 1234, "", kRw, "user group",
            "2019-10-05");
        Row("czech", "-rw-r--r-- 1 user group 1234 úno 5 2019 a", true, "a", 1234, "", kRw, "user group",
            "2019-02-05");
        // Each of these is refused by every layout: a month mark with 13, a date with neither year
        // nor time, an unknown mark or word, and a date with no name after it.
        Reject("month 13", "-rw-r--r-- 1 user group 1234 13月 3日 2019年 a");
        Reject("neither year nor time", "-rw-r--r-- 1 user group 1234 11月 3日 a");
        Reject("unknown mark", "-rw-r--r-- 1 user group 1234 11x 3日 2019年 a");
        Reject("unknown word", "-rw-r--r-- 1 user group 1234 Foo 3 2019 a");
        Reject("no name", "-rw-r--r-- 1 user group 1234 7月 9日 08:41");
    }
    // The check runs through UnixAnyReader, so a row may be read by any of the three Unix readers.
    void unixLocaleDates() { CheckLine(UnixAnyReader); }

    void unixVariants_data()
    {
        AddColumns();
        Row("dotted date", "-rw-r--r-- 1 user group 1234 2016.11.30 report.pdf", true, "report.pdf", 1234, "", kRw,
            "user group", "2016-11-30");
        Row("dotted date and time", "-rw-r--r-- 1 user group 1234 2016.11.30 14:02 r.pdf", true, "r.pdf", 1234, "",
            kRw, "user group", "2016-11-30 14:02");
        // The date field here is a full date, so the "2005" that follows starts the name instead
        // of being read as a year.
        Row("date without a time (--time-style=+%F)", "-rw-r--r-- 1 u g 1 2005-01-31 2005 a", true, "2005 a", 1, "",
            kRw, "u g", "2005-01-31");
        Row("month word first in one token", "-rw-r--r-- 1 u g 5 Jul-30-2004 13:35 x", true, "x", 5, "", kRw, "u g",
            "2004-07-30 13:35");
        // Seconds are dropped from the time, and the year that comes after them is still read.
        Row("ls -lT: seconds, then the year", "-rw-r--r--  1 user  staff  1234 Jan 31 12:00:01 2019 name", true, "name",
            1234, "", kRw, "user staff", "2019-01-31 12:00");
        // Fractional seconds and the zone offset are skipped. The name keeps its inner blank.
        Row("ls --full-time: zone after the time",
            "-rw-r--r-- 1 user group 1234 2019-11-03 14:02:33.123456789 +0100 my name", true, "my name", 1234, "", kRw,
            "user group", "2019-11-03 14:02");
        // A leading block count or inode number is skipped before the permission field.
        Row("ls -s: block count first", "   8 -rw-r--r-- 1 user group 1234 Jan 31 12:00 name", true, "name", 1234, "",
            kRw, "user group", "2024-01-31 12:00");
        Row("ls -i: inode first", "1234567 drwxr-xr-x 2 user group 4096 Jan 31 2019 dir", true, "dir", 4096, "d",
            "drwxr-xr-x", "user group", "2019-01-31");
        Row("iso date and time", "-rw-r--r-- 1 user group 1234 2018-05-07 09:12 a", true, "a", 1234, "", kRw,
            "user group", "2018-05-07 09:12");
        Row("day-month word-year", "-rw-r--r-- 1 user group 1234 15-mar-04 notes", true, "notes", 1234, "", kRw,
            "user group", "2004-03-15");
        // A fractional size with a unit is multiplied by a power of 1024 and rounded. For example,
        // 12.7 × 1024 = 13004.8 gives 13005, and 3.1 × 1048576 = 3250585.6 gives 3250586.
        Row("size in k", "-rw-r--r-- 1 user group 12.7k Jan 31 12:00 a", true, "a", 13005, "", kRw, "user group",
            "2024-01-31 12:00");
        Row("size in M", "-rw-r--r-- 1 user group 3.1M Jan 31 2019 b", true, "b", 3250586, "", kRw, "user group",
            "2019-01-31");
        Row("size in K, folder", "drwxr-xr-x 2 user group 4.0K Jan 31 12:00 dir", true, "dir", 4096, "d",
            "drwxr-xr-x", "user group", "2024-01-31 12:00");
        // 2GiB is 2 × 1073741824 = 2147483648, which only fits in 64 bits.
        Row("size in GiB", "-rw-r--r-- 1 user group 2GiB Jan 31 2019 disk.img", true, "disk.img", 2147483648LL, "",
            kRw, "user group", "2019-01-31");
        // The thousands commas are dropped, giving 1234567.
        Row("grouped size", "-rw-r--r-- 1 user group 1,234,567 Jan 31 12:00 g", true, "g", 1234567, "", kRw,
            "user group", "2024-01-31 12:00");
        // The owner field holds every word between the link count and the size, blanks included.
        Row("owner and group with blanks", "-rw-r--r-- 1 John Smith Domain Users 1234 Jan 31 12:00 a", true, "a",
            1234, "", kRw, "John Smith Domain Users", "2024-01-31 12:00");
        // Trailing digits that are run into the owner text are split off as the size. The rest
        // stays as the owner.
        Row("owner, group and size run together", "-rw-r--r-- 1 ownergroup12345 Jan 31 12:00 x", true, "x", 12345,
            "", kRw, "ownergroup", "2024-01-31 12:00");
        Row("no link count", "-rw-r--r-- user group 1234 Jan 31 12:00 x", true, "x", 1234, "", kRw, "user group",
            "2024-01-31 12:00");
        Row("unknown link count", "-rw-r--r-- ? user group 1234 Jan 31 12:00 x", true, "x", 1234, "", kRw,
            "user group", "2024-01-31 12:00");
        // When the size follows the link count directly, the owner is empty.
        Row("no owner, no group", "-rw-r--r-- 1 1234 Jan 31 12:00 x", true, "x", 1234, "", kRw, "",
            "2024-01-31 12:00");
        Row("acl mark, locale month", "-rw-r--r--+ 1 user group 10 márc 3 12:00 x", true, "x", 10, "",
            "-rw-r--r--+", "user group", "2024-03-03 12:00");
        Row("link with a locale date", "lrwxrwxrwx 1 root root 7 янв 1 2019 bin -> usr/bin", true, "bin", 7, "dl",
            "lrwxrwxrwx", "root root", "2019-01-01");
        // NetWare lines have no link count. The two-digit year after the day expands, so 04
        // becomes 2004 and 99 below becomes 1999.
        Row("netware two-digit year", "- [RWCEAFMS] admin 1024 Mar 12 04 autoexec.ncf", true, "autoexec.ncf", 1024,
            "", "- [RWCEAFMS]", "admin", "2004-03-12");
        Row("netware folder, 99", "d [RWCEAFMS] admin 512 Mar 12 99 SYS", true, "SYS", 512, "d", "d [RWCEAFMS]",
            "admin", "1999-03-12");
        Row("netware dotted date", "d [RWCEAFMS] admin 512 12.03.2004 09:30 SYS", true, "SYS", 512, "d",
            "d [RWCEAFMS]", "admin", "2004-03-12 09:30");
        Reject("size with an unknown unit", "-rw-r--r-- 1 user group 12.7x Jan 31 12:00 a");
        Reject("month 13 in a dotted date", "-rw-r--r-- 1 user group 1234 2016.13.30 a");
        // Rows from here on are read by the no-date reader. ModTime stays -1, and everything after
        // the size is the name.
        Row("no date", "drwxr-xr-x 3 user group 512 NAME", true, "NAME", 512, "d", "drwxr-xr-x", "user group", "");
        Row("no date, blanks in the name", "-rw-r--r-- 1 user group 1234 a b c", true, "a b c", 1234, "", kRw,
            "user group", "");
        Row("no date, no group", "-rw-r--r-- 1 user 1234 report", true, "report", 1234, "", kRw, "user", "");
        // With numeric ids and no date, the last token "2019" is the name, not a year.
        Row("no date, numeric ids", "-rw-r--r-- 1 0 0 7 2019", true, "2019", 7, "", kRw, "0 0", "");
        Row("no date, link", "lrwxrwxrwx 1 root root 7 bin -> usr/bin", true, "bin", 7, "dl", "lrwxrwxrwx",
            "root root", "");
        // The value 18446744073709551615 (2^64 - 1) does not fit a qint64. The line is still
        // accepted, with size -1.
        Row("no date, size beyond 64 bits", "-rw-r--r-- 1 u g 18446744073709551615 huge", true, "huge", -1, "", kRw,
            "u g", "");
        Row("variant size beyond 64 bits", "-rw-r--r-- 1 u g 18446744073709551615 2016.11.30 huge", true, "huge", -1,
            "", kRw, "u g", "2016-11-30");
        Reject("total", "total 1234");
        // These are refused, not read as no-date lines: a time, or a word followed by a day and a
        // year, after the size.
        Reject("no date, a time in the name", "-rw-r--r-- 1 user group 1234 x 12:00 a");
        Reject("no date, a word and a day", "-rw-r--r-- 1 user group 1234 Foo 3 2019 a");
        Reject("no date, no size", "-rw-r--r-- 1 user group a b c");
    }
    void unixVariants() { CheckLine(UnixAnyReader); }

    // Dot entries have their fields filled, but ParseDirLine returns false so callers can drop
    // them. The rows span several layouts, so no single reader is given.
    void dotEntries_data()
    {
        AddColumns();
        Row("unix file ..", "-rw-r--r-- 1 user group 3 Jan 31 12:00 ..", false, "..", 3, "", kRw, "user group",
            "2024-01-31 12:00");
        // The trailing slash from ls -F is removed, leaving ".".
        Row("ls -F .", "drwxr-xr-x 2 user group 4096 Jan 31 12:00 ./", false, ".", 4096, "d", "drwxr-xr-x",
            "user group", "2024-01-31 12:00");
        Row("dos .", "01-31-05  02:30PM       <DIR>          .", false, ".", -1, "d", "", "", "2005-01-31 14:30");
        Row("dos ..", "01-31-05  02:30PM       <DIR>          ..", false, "..", -1, "d", "", "",
            "2005-01-31 14:30");
        Row("mlsd cdir", "type=cdir;modify=20240131120000; /home/user", false, ".", -1, "", "", "", "");
        Row("mlsd pdir", "type=pdir;modify=20240131120000; /home", false, "..", -1, "", "", "", "");
        // The EPLF ".." entry has size -2 in this row.
        Row("eplf ..", "+/,\t..", false, "..", -2, "d", "", "", "");
        // Three dots and a leading-dot file are ordinary names and are accepted.
        Row("three dots are a name", "-rw-r--r-- 1 user group 3 Jan 31 12:00 ...", true, "...", 3, "", kRw,
            "user group", "2024-01-31 12:00");
        Row("hidden file", "-rw-r--r-- 1 user group 3 Jan 31 12:00 .profile", true, ".profile", 3, "", kRw,
            "user group", "2024-01-31 12:00");
    }
    void dotEntries() { CheckLine(nullptr); }

    // VMS sizes count 512-byte blocks from the used figure. For example, "4/6" gives 4 × 512 =
    // 2048 and "1" gives 512. A ".DIR;n" name drops its ".DIR" and is marked as a folder.
    void vmsLines_data()
    {
        AddColumns();
        Row("directory prefix", "[USER.DOCS]README.TXT;3  4/6  12-MAR-2004 09:30:15  [SYSTEM]  (RWED,RWED,RE,RE)",
            true, "README.TXT;3", 2048, "", "RWED,RWED,RE,RE", "SYSTEM", "2004-03-12 09:30");
        // The device and directory prefix is removed from the name, and the hundredths after the
        // seconds are ignored.
        Row("device and directory, folder", "DISK$USER:[SMITH]MAIL.DIR;1  1/3  1-JAN-2000 00:00:00.00 [SMITH] (RWE,RWE,,)",
            true, "MAIL;1", 512, "d", "RWE,RWE,,", "SMITH", "2000-01-01 00:00");
        Row("hundredths", "LOGIN.COM;2  2/3  12-MAR-2004 09:30:15.23  [SMITH]  (RWED,RWED,RE,)", true, "LOGIN.COM;2",
            1024, "", "RWED,RWED,RE,", "SMITH", "2004-03-12 09:30");
        Row("no time", "LOGIN.COM;2  2/3  12-MAR-2004  [SMITH]  (RWED,RWED,RE,)", true, "LOGIN.COM;2", 1024, "",
            "RWED,RWED,RE,", "SMITH", "2004-03-12");
        Row("bare owner, no seconds", "CORE.DIR;1  1  8-SEP-1996 16:09 SYSTEM (RWE,RWE,RE,RE)", true, "CORE;1", 512,
            "d", "RWE,RWE,RE,RE", "SYSTEM", "1996-09-08 16:09");
        Row("group and owner", "A.B;1  2  1-JAN-05 10:00 [STAFF,SMITH] (RWE)", true, "A.B;1", 1024, "", "RWE",
            "STAFF,SMITH", "2005-01-01 10:00");
        // KB and MB units replace the block count: 12KB is 12288 and 1.5MB is 1.5 × 1048576 =
        // 1572864.
        Row("size in KB", "BIG.DAT;1  12KB  12-MAR-2004 09:30:15  [SMITH]  (RWED,RWED,RE,)", true, "BIG.DAT;1",
            12288, "", "RWED,RWED,RE,", "SMITH", "2004-03-12 09:30");
        Row("size in MB with a fraction", "BIG.DAT;1  1.5MB  12-MAR-2004 09:30 [SMITH] (RWED)", true, "BIG.DAT;1",
            1572864, "", "RWED", "SMITH", "2004-03-12 09:30");
        Row("owner, no protection", "A.B;1  2  1-JAN-2000 00:00:00 [USER]", true, "A.B;1", 1024, "", "", "USER",
            "2000-01-01 00:00");
        Row("unit as a word of its own", "BIG.DAT;1  12 KB  12-MAR-2004 09:30 [SMITH] (RWED)", true, "BIG.DAT;1",
            12288, "", "RWED", "SMITH", "2004-03-12 09:30");
        Row("no owner, no protection", "README.TXT;1  4  12-MAR-2004 09:30:15.23", true, "README.TXT;1", 2048, "",
            "", "", "2004-03-12 09:30");
        // The date may come before the size. The block count still gives 2048.
        Row("date before size", "README.TXT;1  12-MAR-2004 09:30:15  4/6  [SMITH]  (RWED,RWED,RE,)", true,
            "README.TXT;1", 2048, "", "RWED,RWED,RE,", "SMITH", "2004-03-12 09:30");
        Row("size only", "README.TXT;1  4", true, "README.TXT;1", 2048, "", "", "", "");
        // With a date but no size, the row expects size -2.
        Row("date only", "README.TXT;1  12-MAR-2004", true, "README.TXT;1", -2, "", "", "", "2004-03-12");
        // French month abbreviations are read too: JUI is June, JUL is July, FEV is February and
        // AOU is August.
        Row("french june", "CORE.DIR;1  1  15-JUI-2002 16:09:10 [SYSTEM] (RWE,RWE,RE,RE)", true, "CORE;1", 512, "d",
            "RWE,RWE,RE,RE", "SYSTEM", "2002-06-15 16:09");
        Row("french july", "A.B;1  1  15-JUL-2002 16:09:10 [SYSTEM] (RWE)", true, "A.B;1", 512, "", "RWE", "SYSTEM",
            "2002-07-15 16:09");
        Row("french february", "A.B;1  1  15-FEV-2002 16:09 [SYSTEM] (RWE)", true, "A.B;1", 512, "",
            "RWE", "SYSTEM", "2002-02-15 16:09");
        Row("french august", "A.B;1  1  15-AOU-2002 16:09 [SYSTEM] (RWE)", true, "A.B;1", 512, "", "RWE", "SYSTEM",
            "2002-08-15 16:09");
        Row("french month, variant form", "A.B;1  15-JUI-2002 16:09  2/4", true, "A.B;1", 1024, "", "", "",
            "2002-06-15 16:09");
        // Refused lines: headers, totals, error lines, a name with nothing after it, a non-numeric
        // version, an unknown unit, a fraction with no unit, and a second owner.
        Reject("header", "Directory DISK$USER:[SMITH]");
        Reject("total", "Total of 3 files, 8/12 blocks.");
        Reject("grand total", "Grand total of 2 directories, 10 files, 120/144 blocks.");
        Reject("error for a file", "LOGIN.COM;2  %RMS-E-PRV, insufficient privilege or file protection violation");
        Reject("no files", "%DIRECT-W-NOFILES, no files found");
        Reject("name alone", "VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1");
        Reject("version not a number", "A.B;X  4  12-MAR-2004");
        Reject("unknown unit", "BIG.DAT;1  12XB  12-MAR-2004");
        Reject("fraction without a unit", "BIG.DAT;1  1.5  12-MAR-2004");
        Reject("two owners", "A.B;1  4  12-MAR-2004 [A] [B]");
    }
    // The check uses VmsAnyReader, so either VMS reader may accept a row.
    void vmsLines() { CheckLine(VmsAnyReader); }

    // A name alone on a line is joined with the next line when that next line starts with blanks.
    // The line end between them becomes one space and the next line keeps its own blanks. In the
    // "lf" row, "X.Y;1\n  4" becomes "X.Y;1   4".
    void vmsContinuationsAreJoined_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("joined");
        const QByteArray wrapped = "Directory DKA0:[SMITH]\r\n\r\n"
                                   "VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1\r\n"
                                   "                       5/6   12-MAR-2004 09:30:15.23  [SMITH]  (RWED,RWED,RE,)\r\n"
                                   "A.B;1  2  1-JAN-2005 10:00 [SMITH] (RWE)\r\n";
        QTest::newRow("crlf") << wrapped
                              << QByteArray("Directory DKA0:[SMITH]\r\n\r\n"
                                            "VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1 "
                                            "                       5/6   12-MAR-2004 09:30:15.23  [SMITH]  (RWED,RWED,RE,)\r\n"
                                            "A.B;1  2  1-JAN-2005 10:00 [SMITH] (RWE)\r\n");
        QTest::newRow("lf, no final newline") << QByteArray("X.Y;1\n  4  12-MAR-2004\nZ;1  2  1-JAN-2005")
                                              << QByteArray("X.Y;1   4  12-MAR-2004\nZ;1  2  1-JAN-2005");
        // These are left untouched: a next line without indent, a name at the very end, and a Unix
        // line that ends in ";1".
        QTest::newRow("next line not indented") << QByteArray("X.Y;1\nZ;1  2  1-JAN-2005\n")
                                                << QByteArray("X.Y;1\nZ;1  2  1-JAN-2005\n");
        QTest::newRow("name alone at the end") << QByteArray("X.Y;1\n") << QByteArray("X.Y;1\n");
        QTest::newRow("unix listing unchanged") << QByteArray("-rw-r--r-- 1 u g 1 Jan 31 12:00 a;1\n  b\n")
                                                << QByteArray("-rw-r--r-- 1 u g 1 Jan 31 12:00 a;1\n  b\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    // Joined, and fed to the listing parser in pieces of any size: the same entries either way.
    void vmsContinuationsAreJoined()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, joined);
        QCOMPARE(JoinVmsContinuations(listing), joined);

        // The expected entries come from parsing each joined line on its own. A refused, non-empty
        // line whose record name does not start with '.' is expected in Unreadable.
        QList<QByteArray> names, unreadable;
        for (QByteArray line : joined.split('\n')) {
            // split cuts only at LF, so the CR of each CRLF pair is stripped here.
            while (line.endsWith('\r'))
                line.chop(1);
            TFtpDirInfo info;
            if (!line.isEmpty() && ParseDirLine(line, info, kToday))
                names << info.Name;
            else if (!line.isEmpty() && !info.Name.startsWith('.'))
                unreadable << line;
        }
        // Pieces of 1, 2, 3 and 7 bytes cut lines and CRLF pairs at many points, while 4096 feeds
        // each of these short listings in one piece. Every piece size must give the same names and
        // the same unreadable lines.
        for (qsizetype piece : {1, 2, 3, 7, 4096}) {
            TListingParser parser(kToday);
            for (qsizetype at = 0; at < listing.size(); at += piece)
                parser.Add(QByteArrayView(listing).sliced(at, qMin(piece, listing.size() - at)));
            const TListing got = parser.Finish();
            QList<QByteArray> gotNames;
            for (const TFtpDirInfo &info : got.Entries)
                gotNames << info.Name;
            QCOMPARE(gotNames, names);
            QCOMPARE(got.Unreadable, unreadable);
        }
    }

    // A listing stream takes lines up to its limit and then refuses, saying why; so does a
    // line that never ends.
    void listingStreamLimits()
    {
        // The line is 34 bytes long, CRLF included.
        const QByteArray line = "-rw-r--r-- 1 u g 1 Jan 01 2020 a\r\n";
        // A stream limited to 2 lines takes two whole lines in one write and returns 68. A third
        // line makes write return -1 and sets Exceeded, with an error text that holds the limit 2.
        TListingStream stream(2, kToday);
        QCOMPARE(stream.write(line + line), qint64(2 * line.size()));
        QCOMPARE(stream.write(line), qint64(-1));
        QVERIFY(stream.Exceeded());
        QCOMPARE(stream.errorString(), QStringLiteral("目录列表超过 2 行"));

        // Ten bytes of an unfinished line are accepted. Adding MaxLineBytes more bytes with no
        // line end pushes that one line over the per-line limit, and the error text names 65536.
        TListingStream endless(10, kToday);
        QCOMPARE(endless.write(line.left(10)), qint64(10));
        QCOMPARE(endless.write(QByteArray(TListingStream::MaxLineBytes, 'x')), qint64(-1));
        QCOMPARE(endless.errorString(), QStringLiteral("目录列表中的一行超过 65536 字节"));

        TListingStream whole(10, kToday);
        // One whole line plus a second without its CRLF gives 34 + 32 = 66 accepted bytes.
        QCOMPARE(whole.write(line + line.left(line.size() - 2)), qint64(2 * line.size() - 2));
        QCOMPARE(int(whole.Finish()->Entries.size()), 2);  // the last line needs no line end
    }

    // A whole listing with a wrapped entry between two one-line ones: three entries.
    void wrappedVmsEntryIsReadFromAListing()
    {
        // The middle entry's name sits alone on one line, and its details are on the indented line
        // below.
        const TListing listing = ParseListing("A.TXT;1  2  1-JAN-2000 10:00 [SMITH] (RWED,RWED,RE,)\r\n"
                                              "LONG_NAME.TXT;1\r\n"
                                              "   5/6   12-MAR-2004 09:30:15.23  [SMITH]  (RWED,RWED,RE,)\r\n"
                                              "B.TXT;2  3  1-JAN-2000 10:00 [SMITH] (RWED,RWED,RE,)\r\n",
                                              kToday);
        // The continuation must count neither as an entry of its own nor as unreadable. Its "5/6"
        // gives 5 × 512 = 2560.
        QCOMPARE(int(listing.Entries.size()), 3);
        const TFtpDirInfo &info = listing.Entries[1];
        QCOMPARE(info.Name, QByteArray("LONG_NAME.TXT;1"));
        QCOMPARE(info.Size, qint64(2560));
        QCOMPARE(info.Owner, QByteArray("SMITH"));
        QCOMPARE(listing.Entries[2].Name, QByteArray("B.TXT;2"));
        QVERIFY(listing.Unreadable.isEmpty());
    }

    // A member line has no size and no date, so its size is -1 and it has no time. A trailing
    // slash marks a folder and is removed. Sizes above 4 GB must keep all 64 bits: 5368709120 is 5
    // × 2^30.
    void os400Lines_data()
    {
        AddColumns();
        Row("member", "QPGMR          *MEM       QCLSRC.FILE/HELLO.MBR", true, "QCLSRC.FILE/HELLO.MBR", -1, "", "",
            "QPGMR", "");
        Row("source file", "QSYS  20480 01/08/03 10:37:08 *FILE  QCLSRC.FILE/", true, "QCLSRC.FILE", 20480, "d", "",
            "QSYS", "2003-01-08 10:37");
        Row("stream file above 4 GB", "QPGMR  5368709120 12/31/99 23:59:59 *STMF  big.iso", true, "big.iso",
            5368709120LL, "", "", "QPGMR", "1999-12-31 23:59");
        Row("above 4 GB, day first", "QPGMR  5368709120 31/12/99 23:59:59 *STMF  big.iso", true, "big.iso",
            5368709120LL, "", "", "QPGMR", "1999-12-31 23:59");
        // Dotted dates come with dotted times, so "23.59.59" reads as 23:59.
        Row("above 4 GB, dotted", "QPGMR  53687091200000 31.12.99 23.59.59 *STMF  big.iso", true, "big.iso",
            53687091200000LL, "", "", "QPGMR", "1999-12-31 23:59");
        // When both parts are 12 or less, the date reads month first. A first part above 12 reads
        // day first, and "99/04/15" reads year first.
        Row("ambiguous date is month first", "QSYS  1 04/05/99 10:00:00 *STMF  a", true, "a", 1, "", "", "QSYS",
            "1999-04-05 10:00");
        Row("day first", "QSYS  18432 15/04/99 16:36:29 *DIR  QDOC/", true, "QDOC", 18432, "d", "", "QSYS",
            "1999-04-15 16:36");
        Row("year first", "QSYS  18432 99/04/15 16:36:29 *DIR  QDOC/", true, "QDOC", 18432, "d", "", "QSYS",
            "1999-04-15 16:36");
        Row("dotted date and time", "QSYS  18432 15.04.99 16.36.29 *DIR  QDOC/", true, "QDOC", 18432, "d", "",
            "QSYS", "1999-04-15 16:36");
        Row("blank in name", "QPGMR  12 31/12/99 23:59:59 *STMF  my file.txt", true, "my file.txt", 12, "", "",
            "QPGMR", "1999-12-31 23:59");
        // Refused lines: a member with a size but no date, a member with no name, a line with no
        // object type, and day 32.
        Reject("member with a size but no date", "QSYS   5050  *MEM  QDOC/X.MBR");
        Reject("member without a name", "QPGMR  *MEM");
        Reject("no object type", "QSYS  18432 15/04/99 16:36:29 QDOC/");
        Reject("day 32", "QSYS  18432 32/04/99 16:36:29 *DIR  QDOC/");
    }
    void os400Lines() { CheckLine(Os400AnyReader); }

    // "04/05/99" is month first unless another line of the listing shows a day first.
    void os400DateOrderFollowsTheListing_data()
    {
        // Only OS/400 lines decide the order. A day-first OS/400 line before or after the
        // ambiguous one turns "04/05/99" into 4 May. A month-first line, or lines showing both
        // orders, leave it as 5 April, and a Unix line with a day-first date has no say.
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QDate>("ambiguous");
        const QByteArray line = "QSYS  1 04/05/99 10:00:00 *STMF  a\r\n";
        QTest::newRow("alone") << line << QDate(1999, 4, 5);
        QTest::newRow("day first after it") << line + "QSYS  1 15/04/99 10:00:00 *STMF  b\r\n" << QDate(1999, 5, 4);
        QTest::newRow("day first before it") << "QSYS  1 31/12/99 10:00:00 *STMF  b\r\n" + line << QDate(1999, 5, 4);
        QTest::newRow("month first") << line + "QSYS  1 04/15/99 10:00:00 *STMF  b\r\n" << QDate(1999, 4, 5);
        QTest::newRow("both orders") << line + "QSYS  1 15/04/99 10:00:00 *STMF  b\r\n"
                                              "QSYS  1 04/15/99 10:00:00 *STMF  c\r\n"
                                     << QDate(1999, 4, 5);
        QTest::newRow("a unix line does not tell") << line + "-rw-r--r-- 1 u g 1 15/04/99 10:00 b\r\n"
                                                   << QDate(1999, 4, 5);
    }

    void os400DateOrderFollowsTheListing()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QDate, ambiguous);
        // Every row's listing must parse with no unreadable lines before the entry named "a" is
        // examined.
        const TListing got = ParseListing(listing, kToday);
        QVERIFY(got.Unreadable.isEmpty());
        const auto entry = std::find_if(got.Entries.begin(), got.Entries.end(),
                                        [](const TFtpDirInfo &info) { return info.Name == "a"; });
        QVERIFY(entry != got.Entries.end());
        const QDate epoch(1899, 12, 30);
        // The whole part of ModTime counts days from 1899-12-30. The fraction times 1440 minutes
        // must round to 600, which is 10:00, so swapping day and month leaves the time alone.
        QCOMPARE(epoch.addDays(qint64(entry->ModTime)), ambiguous);
        QCOMPARE(qRound((entry->ModTime - std::floor(entry->ModTime)) * 1440), 600);  // 10:00 stays
    }

    // DOS folders and links carry no size, so their size is -1. <JUNCTION> and <SYMLINKD> are
    // folder links and <SYMLINK> is a file link. Only link entries have their target cut from the
    // name, whether it comes in brackets or after "->" or "=>".
    void dosLines_data()
    {
        AddColumns();
        Row("separate pm", "01/31/2005  02:30 PM    <DIR>          Docs", true, "Docs", -1, "d", "", "",
            "2005-01-31 14:30");
        Row("separate am after midnight", "01/31/2005  12:05 AM         1,234 a.txt", true, "a.txt", 1234, "", "", "",
            "2005-01-31 00:05");
        Row("junction", "11/20/2019  09:15 AM    <JUNCTION>     Application Data [C:\\Users\\me\\AppData\\Roaming]",
            true, "Application Data", -1, "dl", "", "", "2019-11-20 09:15");
        Row("directory link", "11/20/2019  09:15 PM    <SYMLINKD>     current [releases\\2.0]", true, "current", -1,
            "dl", "", "", "2019-11-20 21:15");
        Row("file link", "11/20/2019  09:15 AM    <SYMLINK>      latest.log [logs\\2019-11-20.log]", true,
            "latest.log", -1, "l", "", "", "2019-11-20 09:15");
        Row("iis junction", "11-20-19  09:15AM       <JUNCTION>     Docs [\\??\\C:\\Docs]", true, "Docs", -1, "dl", "",
            "", "2019-11-20 09:15");
        // A plain <DIR> keeps brackets in its name, and the row further down shows it keeps arrows
        // too.
        Row("brackets in a folder name stay", "11-20-19  09:15AM       <DIR>          Photos [2019]", true,
            "Photos [2019]", -1, "d", "", "", "2019-11-20 09:15");
        // The locale words in the afternoon and morning rows act as PM and AM marks, so 12:05
        // after the morning word becomes 00:05.
        Row("chinese afternoon", "2019/11/20  下午 02:30    <DIR>          Docs", true, "Docs", -1, "d", "", "",
            "2019-11-20 14:30");
        Row("korean morning, midnight", "2019-11-20  오전 12:05         1,234 a.txt", true, "a.txt", 1234, "", "", "",
            "2019-11-20 00:05");
        Row("big5 afternoon", "2019/11/20  \xA4\x55\xA4\xC8 02:30:15   1024 b", true, "b", 1024, "", "", "",
            "2019-11-20 14:30");
        Row("junction with an arrow", "11/20/2019  09:15 AM    <JUNCTION>     Docs -> C:\\Users\\me\\Docs", true, "Docs",
            -1, "dl", "", "", "2019-11-20 09:15");
        Row("junction with a double arrow", "11/20/2019  09:15 AM    <JUNCTION>     My Docs => \\??\\C:\\Docs", true,
            "My Docs", -1, "dl", "", "", "2019-11-20 09:15");
        Row("file link with an arrow", "11/20/2019  09:15 AM    <SYMLINK>      latest.log -> logs\\a.log", true,
            "latest.log", -1, "l", "", "", "2019-11-20 09:15");
        Row("arrow in a folder name stays", "11-20-19  09:15AM       <DIR>          a -> b", true, "a -> b", -1, "d", "",
            "", "2019-11-20 09:15");
        // Trailing blanks are part of the name and are kept.
        Row("trailing blanks kept", "11-20-19  09:15AM                 1024 foo bar ", true, "foo bar ", 1024, "", "",
            "", "2019-11-20 09:15");
        Row("gbk name", "11-20-19  09:15AM                 1024 \xB1\xA8\xB8\xE6.doc", true, "\xB1\xA8\xB8\xE6.doc",
            1024, "", "", "", "2019-11-20 09:15");
        // Refused lines: DOS header and summary lines, an unknown word before the time, an hour
        // above 12 after the afternoon word, and a link with no name.
        Reject("volume line", " Volume in drive C has no label.");
        Reject("directory header", " Directory of C:\\inetpub\\ftproot");
        Reject("file count", "               2 File(s)          1,234 bytes");
        Reject("free space", "               3 Dir(s)  12,345,678,912 bytes free");
        Reject("unknown word before the time", "2019/11/20  \xE4\xB8\xAD\xE5\x8D\x88 02:30  <DIR>  x");
        Reject("afternoon 13:30", "2019/11/20  下午 13:30  <DIR>  x");
        Reject("link without a name", "11/20/2019  09:15 AM    <JUNCTION>");
    }
    void dosLines() { CheckLine(ParseDosLine); }

    // These lines start with the size, then the date and time. A trailing <DIR> marks a folder and
    // is not part of the name.
    void sizeFirstLines_data()
    {
        AddColumns();
        Row("vxworks folder", "     512    Jul-30-2004  13:35:55    DIR1          <DIR>", true, "DIR1", 512, "d",
            "", "", "2004-07-30 13:35");
        Row("vxworks file", "    1024    JUL-30-2004  13:36:10    vxWorks.st", true, "vxWorks.st", 1024, "", "", "",
            "2004-07-30 13:36");
        Row("numeric date folder", "     512    07-30-2004  13:35:55    CONFIG        <DIR>", true, "CONFIG", 512,
            "d", "", "", "2004-07-30 13:35");
        // The date may also be a month word, a day and a year, with the time after it.
        Row("size and month word, folder", "0 Jan 31 2005 10:15 Stuff <DIR>", true, "Stuff", 0, "d", "", "",
            "2005-01-31 10:15");
        Reject("vxworks header", "  size          date       time       name");
        Reject("vxworks rule", "--------       ------     ------    --------");
        Reject("no name", "     512    Jul-30-2004  13:35:55");
        Reject("bad time", "     512    Jul-30-2004  25:35:55    x");
    }
    void sizeFirstLines() { CheckLine(SizeFirstAnyReader); }

    // Data set lines have no byte size, so size is -1. PO rows are folders and PS rows are not.
    // "**NONE**" in the referred column means no time stamp.
    void mvsLines_data()
    {
        AddColumns();
        Row("partitioned data set", "SYS001 3390   2024/01/15  1   15  FB      80 27920  PO  SOURCE.CNTL", true,
            "SOURCE.CNTL", -1, "d", "", "", "2024-01-15");
        Row("sequential data set", "SYS002 3390   2023/12/01  2   45  VB     255 27998  PS  LOGS.DATA", true,
            "LOGS.DATA", -1, "", "", "", "2023-12-01");
        Row("never referred", "SYS003 3390   **NONE**    1    1  FB      80  3120  PS  NEVER.USED", true,
            "NEVER.USED", -1, "", "", "", "");
        // "Migrated" and "Pseudo Directory" lines give only a name. The pseudo directory is marked
        // as a folder.
        Row("migrated", "Migrated                                                HSM.OLD.DATA", true, "HSM.OLD.DATA",
            -1, "", "", "", "");
        Row("pseudo directory", "Pseudo Directory                                        JCL", true, "JCL", -1, "d",
            "", "", "");
        Row("member", " HELLO     01.03 2002/06/19 2002/06/19 14:51    37    37     0 IBMUSER", true, "HELLO", -1, "",
            "", "", "2002-06-19 14:51");
        // Refused lines: the column headers, a member with no statistics, and an organisation code
        // the reader does not know.
        Reject("data set header", "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname");
        Reject("member header", " Name     VV.MM   Created       Changed      Size  Init   Mod   Id");
        Reject("member without statistics", " HELLO");
        Reject("unknown organisation", "SYS001 3390   2024/01/15  1   15  FB      80 27920  XX  SOURCE.CNTL");
    }
    void mvsLines() { CheckLine(ParseMvsLine); }


    // Lines around the entries are no entries, yet no failure to read either.
    void frameLines_data()
    {
        // A frame line is recognised by its fixed shape: "total" with a number, VMS and DOS
        // headers and totals, and the MVS and VxWorks headers and rules. "total" followed by a
        // name, a reply line and an unreadable Unix line are not frames.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("frame");
        QTest::newRow("unix total") << QByteArray("total 1234") << true;
        QTest::newRow("vms header") << QByteArray("Directory DKA0:[SMITH]") << true;
        QTest::newRow("vms total") << QByteArray("Total of 3 files, 8/12 blocks.") << true;
        QTest::newRow("vms grand total") << QByteArray("Grand total of 2 directories, 10 files.") << true;
        QTest::newRow("dos volume") << QByteArray(" Volume in drive C has no label.") << true;
        QTest::newRow("dos folder header") << QByteArray(" Directory of C:\\inetpub") << true;
        QTest::newRow("dos file count") << QByteArray("               2 File(s)          1,234 bytes") << true;
        QTest::newRow("dos free space") << QByteArray("               3 Dir(s)  12,345 bytes free") << true;
        QTest::newRow("mvs header") << QByteArray("Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname")
                                    << true;
        QTest::newRow("mvs member header") << QByteArray(" Name     VV.MM   Created       Changed      Size") << true;
        QTest::newRow("vxworks header") << QByteArray("  size          date       time       name") << true;
        QTest::newRow("vxworks rule") << QByteArray("--------       ------     ------    --------") << true;
        QTest::newRow("garbage") << QByteArray("what is this") << false;
        QTest::newRow("total without a number") << QByteArray("total recall.mkv") << false;
        QTest::newRow("reply text") << QByteArray("250 Directory send OK.") << false;
        QTest::newRow("unix line") << QByteArray("-rw-r--r-- 1 u g 1 Foo 31 12:00 a") << false;
    }

    void frameLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, frame);
        QCOMPARE(IsListingFrameLine(line), frame);
    }

    void looseDates_data()
    {
        // ParseLooseDate accepts a year first, with day and month either way round ("2016-30-11"
        // is 30 November), as well as dotted dates with the day first, slash dates in either
        // order, and a month word first or in the middle. Both separators must match, a year needs
        // two or four digits, and a month word may not come last.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDate>("date");  // invalid: no date
        QTest::newRow("dotted year first") << QByteArray("2016.11.30") << QDate(2016, 11, 30);
        QTest::newRow("year-day-month") << QByteArray("2016-30-11") << QDate(2016, 11, 30);
        QTest::newRow("dotted day first") << QByteArray("30.11.16") << QDate(2016, 11, 30);
        QTest::newRow("slashes month first") << QByteArray("11/30/2016") << QDate(2016, 11, 30);
        QTest::newRow("slashes day first") << QByteArray("30/11/2016") << QDate(2016, 11, 30);
        QTest::newRow("two-digit year first") << QByteArray("99/04/15") << QDate(1999, 4, 15);
        QTest::newRow("month word middle") << QByteArray("15-mar-04") << QDate(2004, 3, 15);
        QTest::newRow("month word first") << QByteArray("Jul-30-2004") << QDate(2004, 7, 30);
        QTest::newRow("year, month word") << QByteArray("2004-Mar-15") << QDate(2004, 3, 15);
        QTest::newRow("mixed separators") << QByteArray("2016-11.30") << QDate();
        QTest::newRow("two parts") << QByteArray("11-30") << QDate();
        QTest::newRow("three-digit year") << QByteArray("30-11-201") << QDate();
        QTest::newRow("month 13") << QByteArray("2016.13.13") << QDate();
        QTest::newRow("month word last") << QByteArray("15-04-mar") << QDate();
        QTest::newRow("unknown word") << QByteArray("15-foo-04") << QDate();
        QTest::newRow("empty part") << QByteArray("15--04") << QDate();
    }

    void looseDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDate, date);
        TListDate d;
        const bool ok = ParseLooseDate(TListSlice(text.constData(), std::size_t(text.size())), d);
        QCOMPARE(ok, date.isValid());
        if (ok)
            QCOMPARE(QDate(d.Year, d.Month, d.Day), date);
    }
};

QTEST_GUILESS_MAIN(TestListForms)
#include "tst_listforms.moc"
