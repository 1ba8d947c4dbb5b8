/*
 * Qt Test suite for the FTP directory-listing parser. Each *_data slot fills a table of listing
 * lines with the result a parse should give: whether the line counts as an entry, plus name, size,
 * flags, rights, owner and timestamp. The matching slot then passes one reader, or nullptr for the
 * rejected table, to CheckLine, which runs every row. Rows come from Row for lines that parse and
 * from Reject for lines that must not. The last slots call ParseDirLine and the token and number
 * helpers directly.
 */
#include "listrows.h"

#include <limits>

using namespace std::string_view_literals;

using namespace ListRows;

class TestListParser : public QObject {
    Q_OBJECT

private slots:
    // Rows here cover many server flavours of the long Unix listing, plus NetWare, z/VM and the
    // owner-less folder variant.
    void unixLines_data()
    {
        AddColumns();
        // After the label and the line, the columns are: entry or not, name, size, flags ("d" for
        // a folder, "dl" for a link, empty for a file), rights text, owner and group joined by one
        // blank, and the date as text. The date carries a time only when the listing gave one, so
        // a line with a year yields just "2019-11-20".
        Row("vsftpd folder", "drwxr-xr-x    2 ftp      ftp          4096 Mar 05 09:15 pub", true, "pub", 4096,
            "d", "drwxr-xr-x", "ftp ftp", "2024-03-05 09:15");
        Row("vsftpd numeric ids, year", "-rw-r--r--    1 0        0         5242880 Nov 20  2019 big.iso", true,
            "big.iso", 5242880, "", "-rw-r--r--", "0 0", "2019-11-20");
        Row("proftpd last year", "-rw-r--r--   1 ftpuser  ftpgroup 10485760 Dec  1 10:00 data.bin", true,
            "data.bin", 10485760, "", "-rw-r--r--", "ftpuser ftpgroup", "2023-12-01 10:00");
        // For a link, only the part before " -> " is the name, and the size is that of the link
        // itself.
        Row("proftpd link", "lrwxrwxrwx   1 root     root           11 Jan 15  2021 latest -> release-1.2", true,
            "latest", 11, "dl", "lrwxrwxrwx", "root root", "2021-01-15");
        Row("pure-ftpd", "drwxr-xr-x    4 1001       users            4096 Mar 11 08:51 www", true, "www", 4096,
            "d", "drwxr-xr-x", "1001 users", "2024-03-11 08:51");
        // Yearless dates take their year from the reference day the helpers use. This pair pins
        // the cutoff: a date one day ahead stays in the current year, while a date two days ahead
        // moves to the previous year.
        Row("one day ahead is this year", "-rw-r--r-- 1 u g 1 Mar 11 08:51 a", true, "a", 1, "", "-rw-r--r--",
            "u g", "2024-03-11 08:51");
        Row("two days ahead is last year", "-rw-r--r-- 1 u g 1 Mar 12 08:51 a", true, "a", 1, "", "-rw-r--r--",
            "u g", "2023-03-12 08:51");
        Row("filezilla server", "-rw-r--r-- 1 ftp ftp         123456 Feb 03 2021 report.pdf", true,
            "report.pdf", 123456, "", "-rw-r--r--", "ftp ftp", "2021-02-03");
        Row("serv-u", "drwxrw-rw-   1 user     group           0 Jan  5 10:10 incoming", true, "incoming", 0,
            "d", "drwxrw-rw-", "user group", "2024-01-05 10:10");
        Row("blank in name", "-rw-r--r-- 1 user group 1234 Jan 31 12:00 read me.txt", true, "read me.txt", 1234,
            "", "-rw-r--r--", "user group", "2024-01-31 12:00");
        // Trailing blanks belong to the name and are not trimmed.
        Row("trailing blanks kept", "-rw-r--r-- 1 u g 1 Jan 31 12:00 a  ", true, "a  ", 1, "", "-rw-r--r--",
            "u g", "2024-01-31 12:00");
        Row("no group", "-rw-r--r-- 1 user 1234 Jan 31 2005 a", true, "a", 1234, "", "-rw-r--r--", "user",
            "2005-01-31");
        Row("owner with a blank", "-rw-r--r-- 1 John Smith staff 1234 Jan 31 2005 a", true, "a", 1234, "",
            "-rw-r--r--", "John Smith staff", "2005-01-31");
        // The size is read from the digits glued to the end of the group word, and only the owner
        // is kept.
        Row("size glued to group", "-rw-r--r-- 1 owner group1234567 Jan 31 12:00 x", true, "x", 1234567, "",
            "-rw-r--r--", "owner", "2024-01-31 12:00");
        // In a Unix listing, a size that does not fit, including exactly 2^64-1, becomes -1. The
        // EPLF and VMS rows below expect saturation to the qint64 maximum instead.
        Row("size beyond 64 bits is unknown", "-rw-r--r-- 1 u g 99999999999999999999 Jan 31 2005 x", true, "x", -1,
            "", "-rw-r--r--", "u g", "2005-01-31");
        Row("size of 2^64-1 is unknown", "-rw-r--r-- 1 u g 18446744073709551615 Jan 31 2005 x", true, "x", -1, "",
            "-rw-r--r--", "u g", "2005-01-31");
        Row("link", "lrwxrwxrwx 1 root root 7 Jan 1 12:00 bin -> usr/bin", true, "bin", 7, "dl", "lrwxrwxrwx",
            "root root", "2024-01-01 12:00");
        // The arrow is split off only for link entries; a regular file keeps "a -> b" whole.
        Row("arrow in a file name stays", "-rw-r--r-- 1 u g 1 Jan 1 12:00 a -> b", true, "a -> b", 1, "",
            "-rw-r--r--", "u g", "2024-01-01 12:00");
        // Trailing type marks such as "*", "|" and "/" are stripped from the name.
        Row("executable mark", "-rwxr-xr-x 1 u g 10 Jan 1 12:00 run*", true, "run", 10, "", "-rwxr-xr-x",
            "u g", "2024-01-01 12:00");
        Row("pipe mark", "prw-r--r-- 1 u g 0 Jan 1 12:00 fifo|", true, "fifo", 0, "", "prw-r--r--", "u g",
            "2024-01-01 12:00");
        Row("folder mark", "drwxr-xr-x 1 u g 0 Jan 1 12:00 sub/", true, "sub", 0, "d", "drwxr-xr-x", "u g",
            "2024-01-01 12:00");
        Row("iso date", "-rw-r--r-- 1 u g 10 2005-01-31 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31 12:00");
        // 31 cannot be a month, so 2005-31-01 still comes out as January 31.
        Row("year-day-month", "-rw-r--r-- 1 u g 10 2005-31-01 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31 12:00");
        // The two-digit year is expanded like every other two-digit year, not read as the year 5.
        Row("day-month-year", "-rw-r--r-- 1 u g 10 31-01-05 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31 12:00");
        // Each numeric order here has only one field above 12, so only one reading fits.
        Row("month-day-year", "-rw-r--r-- 1 u g 10 01-31-05 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31 12:00");
        Row("slashes", "-rw-r--r-- 1 u g 10 2005/01/31 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31 12:00");
        Row("month-day without year", "-rw-r--r-- 1 u g 10 01-31 12:00 a", true, "a", 10, "", "-rw-r--r--",
            "u g", "2024-01-31 12:00");
        // Month names also appear in other languages and as raw single-byte text rather than
        // UTF-8.
        Row("french day first", "-rw-r--r-- 1 u g 10 31 janv. 12:00 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2024-01-31 12:00");
        Row("german day first", "-rw-r--r-- 1 u g 10 3. M\xE4r 2004 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2004-03-03");
        Row("russian cp1251", "-rw-r--r-- 1 u g 10 \xFF\xED\xE2 31 12:00 a", true, "a", 10, "", "-rw-r--r--",
            "u g", "2024-01-31 12:00");
        Row("day with comma", "-rw-r--r-- 1 u g 10 Jan 31, 2005 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2005-01-31");
        Row("noon is noon", "-rw-r--r-- 1 u g 10 Jan 31 12:30 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2024-01-31 12:30");
        Row("time with dot", "-rw-r--r-- 1 u g 10 Jan 31 12.30 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2024-01-31 12:30");
        // NetWare keeps the type character and the bracketed rights together in the rights column
        // and has one owner word. Mar 12 lies two days ahead, so it falls in the previous year.
        Row("netware folder", "d [RWCEAFMS] admin                  512 Mar 12 09:30 SYS", true, "SYS", 512,
            "d", "d [RWCEAFMS]", "admin", "2023-03-12 09:30");
        Row("netware file", "- [RWCEAFMS] admin                 1024 Mar 12  2004 autoexec.ncf", true,
            "autoexec.ncf", 1024, "", "- [RWCEAFMS]", "admin", "2004-03-12");
        Row("netware supervisor", "d [R----F--] supervisor 512 Jan 16 18:53 login", true, "login", 512, "d",
            "d [R----F--]", "supervisor", "2024-01-16 18:53");
        // With no link count, the second word is not taken as an owner, so the owner column stays
        // empty.
        Row("folder variant", "drwxrwxr-x folder 2 May 10 1996 network", true, "network", 2, "d", "drwxrwxr-x",
            "", "1996-05-10");
        Row("folder variant, short word", "drwxrwxr-x fold 2 May 10 1996 network", true, "network", 2, "d",
            "drwxrwxr-x", "", "1996-05-10");
        // An impossible date keeps the entry. The time alone survives when one was given; with a
        // year instead, the date text is empty.
        Row("feb 30 keeps the entry with the time alone", "-rw-r--r-- 1 u g 10 Feb 30 12:00 a", true, "a", 10,
            "", "-rw-r--r--", "u g", "12:00");
        Row("feb 30 with a year keeps no time", "-rw-r--r-- 1 u g 10 Feb 30 2005 a", true, "a", 10, "",
            "-rw-r--r--", "u g", "");
        // 24:00 rolls over to 00:00 on the next day, but any other hour-24 time leaves only the
        // date.
        Row("24:00 is midnight the next day", "-rw-r--r-- 1 u g 10 Jan 31 24:00 a", true, "a", 10, "", "-rw-r--r--",
            "u g", "2024-02-01 00:00");
        Row("24:30 is dropped", "-rw-r--r-- 1 u g 10 Jan 31 24:30 a", true, "a", 10, "", "-rw-r--r--", "u g",
            "2024-01-31");
        // The owner text runs up to the last number before the month, so group words with blanks
        // or digits are kept.
        Row("cygwin group with blanks", "-rw-r--r--   1 ftp      group with spaces in it 83853 Jan 22  2001 name",
            true, "name", 83853, "", "-rw-r--r--", "ftp group with spaces in it", "2001-01-22");
        Row("group with a number in it", "-rw-r--r--   1 ftp      Domain Users 2 83853 Jan 22  2001 name", true,
            "name", 83853, "", "-rw-r--r--", "ftp Domain Users 2", "2001-01-22");
        Row("comma after the day, then a time", "drwxr-xr-x 1 ftp ftp 0 Oct 08, 2002 09:47 folder", true, "folder",
            0, "d", "drwxr-xr-x", "ftp ftp", "2002-10-08 09:47");
        Row("year glued to the day by a comma", "-rw-r--r-- 1 u g 1 Oct 8,2002 09:47 name", true, "name", 1, "",
            "-rw-r--r--", "u g", "2002-10-08 09:47");
        // On z/VM the owner column collects the three tokens between the rights and the size.
        Row("z/VM", "-C--E-----FTP B QUA1I1  18128  41 Apr 1 2014 NAME", true, "NAME", 41, "", "-C--E-----FTP",
            "B QUA1I1 18128", "2014-04-01");
        Row("z/VM folder, time", "d-C--E-----FTP B QUA1I1  18128  4096 Aug 12 13:56 DIR", true, "DIR", 4096, "d",
            "d-C--E-----FTP", "B QUA1I1 18128", "2023-08-12 13:56");
        Row("netware two-digit year and a time", "- [RWCEAFMS] admin 1024 Feb  3 93 12:00  name", true, "name", 1024,
            "", "- [RWCEAFMS]", "admin", "1993-02-03 12:00");
        // The two-digit year 93 is expanded to 1993, and the time that follows it is still read.
        Row("two-digit year and a time", "-rw-r--r-- 1 u g 5 Feb  3 93 12:00  name", true, "name", 5, "",
            "-rw-r--r--", "u g", "1993-02-03 12:00");
        // vsftpd's own output: one blank after the time or the padded year, the rest is the name.
        Row("vsftpd leading blanks, year", "-rw-r--r--    1 0        0              12 Jan 01  2020   two lead.bin",
            true, "  two lead.bin", 12, "", "-rw-r--r--", "0 0", "2020-01-01");
        // Leading blanks of a name survive only when the field before it was a time with two hour
        // digits or a year preceded by two blanks. In that case exactly one blank separates it
        // from the name; otherwise, as in the rows below, all blanks count as padding.
        Row("vsftpd one leading blank", "-rw-r--r--    1 0        0               1 Jan 01  2020  one", true,
            " one", 1, "", "-rw-r--r--", "0 0", "2020-01-01");
        Row("vsftpd leading blanks, time", "drwxr-xr-x    2 0        0            4096 Dec 13 11:09   lead dir", true,
            "  lead dir", 4096, "d", "drwxr-xr-x", "0 0", "2023-12-13 11:09");
        Row("vsftpd trailing blanks", "-rw-r--r--    1 0        0               3 Nov 20  2019 trail  ", true,
            "trail  ", 3, "", "-rw-r--r--", "0 0", "2019-11-20");
        Row("year not padded: blanks are padding", "-rw-r--r-- 1 ftp ftp 123456 Feb 03 2021  report.pdf", true,
            "report.pdf", 123456, "", "-rw-r--r--", "ftp ftp", "2021-02-03");
        Row("time with one hour digit: blanks are padding", "-rw-r--r-- 1 u g 1 Jan 31 9:05  a", true, "a", 1, "",
            "-rw-r--r--", "u g", "2024-01-31 09:05");
        Row("leading blanks of a link", "lrwxrwxrwx 1 u g 3 Jan 31 12:00  ln -> x", true, " ln", 3, "dl",
            "lrwxrwxrwx", "u g", "2024-01-31 12:00");
        // ".", ".." and a name that is only a mark parse with all fields, yet are flagged as no
        // entry.
        Row("dot folder", "drwxr-xr-x 2 user group 4096 Jan 31 12:00 .", false, ".", 4096, "d", "drwxr-xr-x",
            "user group", "2024-01-31 12:00");
        Row("dot-dot folder", "drwxr-xr-x 2 user group 4096 Jan 31 12:00 ..", false, "..", 4096, "d",
            "drwxr-xr-x", "user group", "2024-01-31 12:00");
        Row("dot-dot file is no entry either", "-rw-r--r-- 1 user group 3 Jan 31 12:00 ..", false, "..", 3, "",
            "-rw-r--r--", "user group", "2024-01-31 12:00");
        Row("name only a mark", "-rw-r--r-- 1 u g 1 Jan 31 12:00 *", false, "", 1, "", "-rw-r--r--", "u g",
            "2024-01-31 12:00");
    }
    void unixLines() { CheckLine(UnixReader); }

    void dosLines_data()
    {
        AddColumns();
        // In DOS/IIS listings <DIR> gives the folder flag and size -1; rights and owner are never
        // filled.
        Row("iis folder", "01-31-05  02:30PM       <DIR>          Docs", true, "Docs", -1, "d", "", "",
            "2005-01-31 14:30");
        // 12:05AM becomes 00:05, while 12:45PM stays 12:45 below.
        Row("iis file after midnight", "01-31-05  12:05AM  1,234 a.txt", true, "a.txt", 1234, "", "", "",
            "2005-01-31 00:05");
        Row("iis noon", "02-14-23  12:45PM       <DIR>          aspnet_client", true, "aspnet_client", -1, "d",
            "", "", "2023-02-14 12:45");
        Row("iis four-digit year", "02-14-2023  03:05PM              1024 web config.xml", true, "web config.xml",
            1024, "", "", "", "2023-02-14 15:05");
        Row("lower-case mark", "02-14-23  03:05pm   1024 a", true, "a", 1024, "", "", "", "2023-02-14 15:05");
        // A 24-hour listing: noon stays noon and a time after midnight keeps its entry.
        Row("24-hour noon", "31.01.2005  12:30    <DIR>   Docs", true, "Docs", -1, "d", "", "",
            "2005-01-31 12:30");
        Row("24-hour after midnight", "31.01.2005  00:30    17   a.txt", true, "a.txt", 17, "", "", "",
            "2005-01-31 00:30");
        // Only the upper-case <DIR> marks a folder; "<dir>" is read as a size of 0.
        Row("lower-case dir is a size", "01-31-05  02:30PM  <dir>  x", true, "x", 0, "", "", "",
            "2005-01-31 14:30");
        Reject("no name", "01-31-05  02:30PM       <DIR>   ");
        Reject("bad time", "01-31-05  25:30PM       <DIR>  Docs");
        Reject("bad date", "13-31-05  02:30PM       <DIR>  Docs");
        // Hour 0 is rejected when an AM/PM mark follows it, but it is accepted in a 24-hour
        // listing.
        Reject("hour 0 with a mark", "01-31-05  00:30AM       <DIR>  Docs");
    }
    void dosLines() { CheckLine(ParseDosLine); }

    void eplfLines_data()
    {
        AddColumns();
        // The m fact holds Unix seconds: 825718503 is 9556 days plus 80103 seconds past 1970,
        // which is 1996-03-01 22:15:03 UTC.
        Row("file", "+i8388621.48594,m825718503,r,s280,\tdjb.html", true, "djb.html", 280, "", "", "",
            "1996-03-01 22:15");
        // Without an s fact the size is -2, which differs from the -1 used for an unknown size
        // elsewhere; the "/" fact marks a folder.
        Row("no size fact", "+i8388621.50690,m824255907,/,\t514", true, "514", -2, "d", "", "",
            "1996-02-13 23:58");
        Row("rights", "+up644,/,\tdir", true, "dir", -2, "d", "644", "", "");
        Row("blanks in name", "+s5,\tmy file ", true, "my file ", 5, "", "", "", "");
        Row("huge size saturates", "+s99999999999999999999,\tx", true, "x", std::numeric_limits<qint64>::max(),
            "", "", "", "");
        // A fact must end in a comma; the s5 that runs into the tab is ignored.
        Row("fact without comma is ignored", "+s5\tx", true, "x", -2, "", "", "", "");
        // The date beyond year 9999 is lost, but the time of day is still kept.
        Row("date beyond year 9999 is dropped", "+m99999999999999,\tx", true, "x", -2, "", "", "", "09:46");
        Reject("no tab", "+i1,s5,");
        Reject("nothing after tab", "+s5,\t");
    }
    void eplfLines() { CheckLine(ParseEplfLine); }

    void numericLines_data()
    {
        AddColumns();
        // The mode is octal, and 04 in front marks a folder. 1012345678 seconds is 11688 days to
        // 2002-01-01, plus 28 days and 23:07:58, which gives 2002-01-29 23:07.
        Row("stat folder", "040755 2 0 512 1012345678 pub", true, "pub", 512, "d", "040755", "",
            "2002-01-29 23:07");
        Row("stat file", "0100644 1 0 99 1012345678 a b", true, "a b", 99, "", "0100644", "", "2002-01-29 23:07");
        Row("stat without name", "0100644 1 0 99 1012345678", false, "", 99, "", "0100644", "",
            "2002-01-29 23:07");
        Row("size first", "1234 Jan 31, 2005 10:15 notes.txt", true, "notes.txt", 1234, "", "", "",
            "2005-01-31 10:15");
        Row("size first folder", "0 Feb 1 05 23:59 Stuff/", true, "Stuff", 0, "d", "", "", "2005-02-01 23:59");
        // A trailing backslash marks a folder, just as a trailing slash does.
        Row("size first backslash folder", "0 Feb 1 05 23:59 Stuff\\", true, "Stuff", 0, "d", "", "",
            "2005-02-01 23:59");
        Row("size first after midnight", "1234 Jan 31 2005 00:15 late", true, "late", 1234, "", "", "",
            "2005-01-31 00:15");
        // On OS/2, DIR in the second token makes a folder, while an attribute letter such as A
        // leaves a file.
        Row("os2 folder", "0           DIR   12-31-97   14:48  DIRNAME", true, "DIRNAME", 0, "d", "", "",
            "1997-12-31 14:48");
        Row("os2 file", "   345      A     12-31-97   09:05  config.sys", true, "config.sys", 345, "", "", "",
            "1997-12-31 09:05");
        Reject("size first bad day", "1234 Jan 32 2005 10:15 x");
        Reject("size first bad time", "1234 Jan 31 2005 10h15 x");
        Reject("size first hour 25", "1234 Jan 31 2005 25:15 x");
        Reject("os2 without date", "345 A B C");
        // A second token this long is not taken as an OS/2 attribute field.
        Reject("second token too long", "345 ABCDEFGHIJKLMNOP 12-31-97 09:05 x");
    }
    void numericLines() { CheckLine(ParseNumericLine); }

    void os400Lines_data()
    {
        AddColumns();
        // OS/400 puts the owner first. *DIR makes a folder, the trailing slash is stripped, and
        // seconds are dropped from the time.
        Row("folder", "QSYS  18432 04/15/99 16:36:29 *DIR  QDOC/", true, "QDOC", 18432, "d", "", "QSYS",
            "1999-04-15 16:36");
        Row("noon stays noon", "QSYS  18432 04/15/99 12:10:00 *DIR  QDOC/", true, "QDOC", 18432, "d", "", "QSYS",
            "1999-04-15 12:10");
        Row("library", "QSYS            77824 02/23/00 15:09:55 *DIR       QSYS.LIB/", true, "QSYS.LIB", 77824,
            "d", "", "QSYS", "2000-02-23 15:09");
        Row("stream file", "QPGMR  1234 12/31/99 23:59:59 *STMF   my file.txt", true, "my file.txt", 1234, "",
            "", "QPGMR", "1999-12-31 23:59");
        Row("after midnight", "QPGMR  1 12/31/99 00:00:01 *STMF   x", true, "x", 1, "", "", "QPGMR",
            "1999-12-31 00:00");
        Reject("name only a slash", "QSYS  18432 04/15/99 16:36:29 *DIR  /");
        // A member line without a date is rejected.
        Reject("member without date", "QSYS   5050  *MEM  QDOC/X.MBR");
    }
    void os400Lines() { CheckLine(ParseOs400Line); }

    void vmsLines_data()
    {
        AddColumns();
        // VMS sizes are blocks of 512 bytes taken from the number before the slash, so "1/3" gives
        // 512 and "4/6" gives 2048. Brackets and parentheses are stripped from owner and rights.
        // Only an upper-case .DIR with something before it marks a folder, and it is removed from
        // the name while ";1" stays.
        Row("folder", "DOCS.DIR;1  1/3  31-JAN-2005 12:30:45  [GROUP,USER]  (RWE,RWE,RE,)", true, "DOCS;1", 512,
            "d", "RWE,RWE,RE,", "GROUP,USER", "2005-01-31 12:30");
        Row("file", "README.TXT;3   4/6   12-MAR-2004 09:30:15  [SYSTEM]  (RWED,RWED,RE,RE)", true,
            "README.TXT;3", 2048, "", "RWED,RWED,RE,RE", "SYSTEM", "2004-03-12 09:30");
        Row("midnight", "A.B;1  0  1-JAN-2000 00:00:00 [USER] (RWE,RWE,,)", true, "A.B;1", 0, "",
            "RWE,RWE,,", "USER", "2000-01-01 00:00");
        Row("two-digit year", "A.B;1  2  1-JAN-05 00:00:00 [USER] (RWE)", true, "A.B;1", 1024, "", "RWE",
            "USER", "2005-01-01 00:00");
        Row("lower-case dir suffix is a file", "docs.dir;1  1  1-JAN-2000 10:00 [U] (R)", true, "docs.dir;1", 512,
            "", "R", "U", "2000-01-01 10:00");
        Row("just .DIR is no folder", ".DIR;1  1  1-JAN-2000 10:00 [U] (R)", true, ".DIR;1", 512, "", "R", "U",
            "2000-01-01 10:00");
        // A block count too large for 64 bits saturates, and bare owner and rights words are taken
        // as they are.
        Row("blocks saturate", "A;1  99999999999999999999  1-JAN-2000 10:00 U R", true, "A;1",
            std::numeric_limits<qint64>::max(), "", "R", "U", "2000-01-01 10:00");
        Reject("month unknown", "A.B;1  2  1-XYZ-2000 00:00:00 [USER] (RWE)");
    }
    void vmsLines() { CheckLine(ParseVmsLine); }

    void rejectedLines_data()
    {
        AddColumns();
        // None of these lines may pass any reader, including totals, server reply text and VMS
        // headers.
        Reject("empty", "");
        Reject("blanks", "   \t ");
        Reject("total", "total 12");
        Reject("reply text", "250 Directory send OK.");
        Reject("unix without name", "-rw-r--r-- 1 u g 1 Jan 31 12:00");
        Reject("unix name of blanks only", "-rw-r--r-- 1 u g 1 Jan 31 12:00   ");
        Reject("unix unknown month", "-rw-r--r-- 1 u g 1 Foo 31 12:00 a");
        Reject("unix year 0", "-rw-r--r-- 1 u g 1 Jan 31 0 a");
        Reject("unix date of three parts", "-rw-r--r-- 1 u g 1 123-01-31 12:00 a");
        Reject("unix short", "drwxr-xr-x 2");
        Reject("vms header", "Directory DISK$USER:[SMITH]");
        Reject("vms total", "Total of 3 files, 12/24 blocks.");
    }
    // nullptr in place of a reader is the case the rejected rows use.
    void rejectedLines() { CheckLine(nullptr); }

    void noLineLeavesStateBehind()
    {
        // A reader that gives up must not leave fields for the next: this line gets far into the
        // Unix reader (owner and size) before OS/400 takes it.
        TFtpDirInfo info;
        // The OS/400 reader supplies the owner and size here.
        QVERIFY(ParseDirLine("dbuser 1234 01/31/05 10:00:00 *FILE x", info, kToday));
        QCOMPARE(info.Owner, QByteArray("dbuser"));
        QCOMPARE(info.Attributes, QByteArray());
        QCOMPARE(info.Size, qint64(1234));
    }

    void lineIsReadOnlyUpToItsLength()
    {
        // The text carries 9 extra bytes, "-and-more", past the name that the parse may see.
        const char text[] = "-rw-r--r-- 1 u g 5 Jan 31 2005 name.txt-and-more";
        TFtpDirInfo info;
        // The length is the array size minus the terminator and those 9 bytes, so the name ends at
        // "name.txt".
        QVERIFY(ParseDirLine(text, qsizetype(sizeof text - 1 - 9), info, kToday));
        QCOMPARE(info.Name, QByteArray("name.txt"));
        // A null pointer with length 0 gives no entry instead of being read.
        QVERIFY(!ParseDirLine(nullptr, 0, info, kToday));
    }

    void tokens_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("rest");
        QTest::addColumn<QByteArrayList>("tokens");
        // Without the rest flag, blanks and tabs both separate tokens and are never returned.
        QTest::newRow("blanks and tabs") << QByteArray(" a\t b  c ") << false << QByteArrayList{"a", "b", "c"};
        // With the rest flag, leading blanks are skipped and everything after them is one token,
        // trailing blanks included.
        QTest::newRow("rest of line keeps blanks") << QByteArray("  a b  ") << true << QByteArrayList{"a b  "};
        QTest::newRow("only blanks") << QByteArray(" \t ") << false << QByteArrayList{};
        // An empty line yields no token, even with the rest flag set.
        QTest::newRow("empty") << QByteArray() << true << QByteArrayList{};
    }

    void tokens()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, rest);
        QFETCH(QByteArrayList, tokens);
        QByteArrayList got;
        qsizetype pos = 0;
        // The loop ends when NextListToken returns an empty result, and pos is advanced by each
        // call.
        while (const auto t = NextListToken(line.constData(), line.size(), pos, rest))
            got << QByteArray(t->data(), qsizetype(t->size()));
        QCOMPARE(got, tokens);
        // pos must end at the line length even when only blanks were left to skip.
        QCOMPARE(pos, line.size());
    }

    void numbers()
    {
        // ListNumber skips commas and dots ("1.5" becomes 15) and stops at the first other
        // character. With no digits it gives 0.
        QCOMPARE(ListNumber("1,234,567"sv), qint64(1234567));
        QCOMPARE(ListNumber("1.5"sv), qint64(15));
        QCOMPARE(ListNumber("12a3"sv), qint64(12));
        QCOMPARE(ListNumber("abc"sv), qint64(0));
        QCOMPARE(ListNumber(""sv), qint64(0));
        // Values past the qint64 maximum saturate instead of wrapping.
        QCOMPARE(ListNumber("9223372036854775807"sv), std::numeric_limits<qint64>::max());
        QCOMPARE(ListNumber("9223372036854775808"sv), std::numeric_limits<qint64>::max());
        // 4294967308 is 2^32 + 12, so it would give 12 if it were simply truncated; ListInt clamps
        // it to the int maximum.
        QCOMPARE(ListInt("4294967308"sv), std::numeric_limits<int>::max());
        // An empty view counts as all digits.
        QVERIFY(IsAllDigits(""sv));
        QVERIFY(IsAllDigits("0123"sv));
        QVERIFY(!IsAllDigits("1,2"sv));
        // Both find helpers return the index of the first match, or -1 when there is none.
        QCOMPARE(FindCharN("ab-c"sv, '-'), qsizetype(2));
        QCOMPARE(FindCharN("abc"sv, '-'), qsizetype(-1));
        QCOMPARE(FindStrN("a -> b"sv, " ->"sv), qsizetype(1));
        QCOMPARE(FindStrN("a -"sv, " ->"sv), qsizetype(-1));
    }
};

// QTEST_GUILESS_MAIN builds a main that runs the test object under a QCoreApplication, and the moc
// include supplies the Q_OBJECT code for this class.
QTEST_GUILESS_MAIN(TestListParser)
#include "tst_listparser.moc"
