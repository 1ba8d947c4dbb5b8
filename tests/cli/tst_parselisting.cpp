/*
 * Runs the tarnel-cli executable's parse-listing command on listings written to its standard input
 * and checks the JSON it prints: one object per input line, each with the same nine keys. RunCli
 * starts the process and hands it to Collect together with the input. JsonLines turns standard
 * output back into objects, line by line. The cases cover Unix, DOS, EPLF, MLSD-style facts, VMS
 * and Windows junction lines, names in a character set, empty input, usage errors (exit code 2)
 * and the help text.
 */
#include "cliprocess.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace {

// Passes 20000 and the input on to Collect, which returns the exit code and both output streams as
// a TRun.
TRun RunCli(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(QStringLiteral(TARNEL_CLI_PATH), args);
    return Collect(p, 20000, input);
}

QList<QJsonObject> JsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    // Output that ends in a newline splits into a final empty piece, which the check below skips.
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // A single line that is not a JSON object empties the whole result, so the later size
        // checks fail instead of the test reading partial output.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {};
        objects << doc.object();
    }
    return objects;
}

}  // namespace

class TestParseListing : public QObject {
    Q_OBJECT

private slots:
    void oneObjectPerLine()
    {
        // Eight lines mixing CRLF and LF endings, with the last one unterminated; each one must
        // still yield exactly one object, in input order.
        const QByteArray input =
            "total 8\r\n"
            "-rw-r--r-- 1 user group 1234 Jan 31 12:00 \"quoted\\name\".txt\r\n"
            "\r\n"
            "01-31-05  02:30PM       <DIR>          Docs\n"
            "drwxr-xr-x 2 u g 4096 Jan 31 12:00 .\n"
            "+m825718503,\tno size\n"
            "-rw-r--r-- 1 u g 10 Feb 30 12:00 only time\n"
            "-rw-r--r-- 1 u g 10 Jan 31 2005 caf\xC3\xA9";  // no final newline
        // --today fixes the year given to Unix dates that have no year: Jan 31 with today
        // 2024-03-10 becomes 2024-01-31 below.
        const TRun run = RunCli({QStringLiteral("parse-listing"), QStringLiteral("--today"),
                                 QStringLiteral("2024-03-10")},
                                input);
        QCOMPARE(run.ExitCode, 0);
        // The last input line had no newline, but every output line must still end with one.
        QVERIFY2(run.Out.endsWith('\n'), run.Out.constData());
        const QList<QJsonObject> lines = JsonLines(run.Out);
        // The "total" header, the empty line and the unterminated last line each count, giving 8.
        QCOMPARE(lines.size(), 8);

        // Every object carries all nine keys, including lines that failed to parse. Both lists are
        // sorted, so the order in which keys are written does not matter.
        const QStringList keys{QStringLiteral("ok"), QStringLiteral("name"), QStringLiteral("size"),
                               QStringLiteral("dir"), QStringLiteral("link"), QStringLiteral("attributes"),
                               QStringLiteral("owner"), QStringLiteral("date"), QStringLiteral("time")};
        for (const QJsonObject &o : lines) {
            QStringList got = o.keys();
            got.sort();
            QStringList want = keys;
            want.sort();
            QCOMPARE(got, want);
        }

        // The "total 8" header is not an entry: ok is false, date and time are JSON null and size
        // is -1.
        QCOMPARE(lines[0][u"ok"].toBool(), false);
        QVERIFY(lines[0][u"date"].isNull() && lines[0][u"time"].isNull());
        QCOMPARE(lines[0][u"size"].toInteger(), -1);

        const QJsonObject &unix = lines[1];
        QCOMPARE(unix[u"ok"].toBool(), true);
        // Quotes and the backslash stay in the name as they were; the JSON escaping is undone by
        // the parser.
        QCOMPARE(unix[u"name"].toString(), QStringLiteral("\"quoted\\name\".txt"));  // CR removed
        QCOMPARE(unix[u"size"].toInteger(), 1234);
        // The two owner fields are joined with one space.
        QCOMPARE(unix[u"owner"].toString(), QStringLiteral("user group"));
        QCOMPARE(unix[u"attributes"].toString(), QStringLiteral("-rw-r--r--"));
        QCOMPARE(unix[u"date"].toString(), QStringLiteral("2024-01-31"));
        QCOMPARE(unix[u"time"].toString(), QStringLiteral("12:00"));

        QCOMPARE(lines[2][u"ok"].toBool(), false);  // the empty line

        // The DOS form: <DIR> gives dir true and size -1, 02:30PM becomes 14:30, and the two-digit
        // year 05 becomes 2005.
        const QJsonObject &dos = lines[3];
        QCOMPARE(dos[u"dir"].toBool(), true);
        QCOMPARE(dos[u"size"].toInteger(), -1);
        QCOMPARE(dos[u"date"].toString(), QStringLiteral("2005-01-31"));
        QCOMPARE(dos[u"time"].toString(), QStringLiteral("14:30"));

        // The "." entry is reported with ok false, but its name is still filled in.
        QCOMPARE(lines[4][u"ok"].toBool(), false);
        QCOMPARE(lines[4][u"name"].toString(), QStringLiteral("."));

        // The EPLF line has no size fact and gets -2, which is different from the -1 given to the
        // header line.
        QCOMPARE(lines[5][u"size"].toInteger(), -2);
        QCOMPARE(lines[5][u"name"].toString(), QStringLiteral("no size"));
        QCOMPARE(lines[5][u"time"].toString(), QStringLiteral("22:15"));

        QCOMPARE(lines[6][u"date"].toString(), QStringLiteral("1899-12-30"));  // a time without a date
        QCOMPARE(lines[6][u"time"].toString(), QStringLiteral("12:00"));

        // The UTF-8 name on the unterminated last line comes through intact. A year in the time
        // position gives the time 00:00.
        QCOMPARE(lines[7][u"name"].toString(), QStringLiteral("caf\u00e9"));
        QCOMPARE(lines[7][u"time"].toString(), QStringLiteral("00:00"));
    }

    void otherFormsShown()
    {
        // Five listings in other server formats, each terminated by CRLF.
        const QByteArray input =
            "type=file;size=1234;modify=20240131123045;perm=adfrw; report 2024; final.txt\r\n"
            "type=cdir;modify=20240131120000; /home/user\r\n"
            "LOGIN.COM;2  2/3  12-MAR-2004  [SMITH]  (RWED,RWED,RE,)\r\n"
            "-rw-r--r-- 1 user group 12.7k 7\xE6\x9C\x88 9\xE6\x97\xA5 08:41 notes.txt\r\n"
            "11/20/2019  09:15 AM    <JUNCTION>     Application Data [C:\\Users\\me\\AppData\\Roaming]\r\n";
        const TRun run = RunCli({QStringLiteral("parse-listing"), QStringLiteral("--today"),
                                 QStringLiteral("2024-03-10")},
                                input);
        QCOMPARE(run.ExitCode, 0);
        const QList<QJsonObject> lines = JsonLines(run.Out);
        QCOMPARE(lines.size(), 5);

        QCOMPARE(lines[0][u"ok"].toBool(), true);
        // The name is everything after the facts, including its own "; " and digits. The modify
        // fact 20240131123045 gives the date 2024-01-31 and the time 12:30, dropping the seconds.
        QCOMPARE(lines[0][u"name"].toString(), QStringLiteral("report 2024; final.txt"));
        QCOMPARE(lines[0][u"size"].toInteger(), 1234);
        QCOMPARE(lines[0][u"date"].toString(), QStringLiteral("2024-01-31"));
        QCOMPARE(lines[0][u"time"].toString(), QStringLiteral("12:30"));

        // A type=cdir line describes the listed folder, so it is reported under the name "." with
        // ok false.
        QCOMPARE(lines[1][u"ok"].toBool(), false);  // the listed folder itself
        QCOMPARE(lines[1][u"name"].toString(), QStringLiteral("."));

        QCOMPARE(lines[2][u"name"].toString(), QStringLiteral("LOGIN.COM;2"));
        // For the VMS size "2/3" the test expects 1024, which is the first number times 512. The
        // owner loses its brackets, and with no time given the time is 00:00.
        QCOMPARE(lines[2][u"size"].toInteger(), 1024);
        QCOMPARE(lines[2][u"owner"].toString(), QStringLiteral("SMITH"));
        QCOMPARE(lines[2][u"date"].toString(), QStringLiteral("2004-03-12"));
        QCOMPARE(lines[2][u"time"].toString(), QStringLiteral("00:00"));

        QCOMPARE(lines[3][u"name"].toString(), QStringLiteral("notes.txt"));
        // The size 12.7k gives 12.7 × 1024 = 13004.8, rounded to 13005. The month 7 and day 9 come
        // after today (2024-03-10), so the date falls in 2023.
        QCOMPARE(lines[3][u"size"].toInteger(), 13005);
        QCOMPARE(lines[3][u"date"].toString(), QStringLiteral("2023-07-09"));
        QCOMPARE(lines[3][u"time"].toString(), QStringLiteral("08:41"));

        // <JUNCTION> sets both dir and link, and the bracketed target is cut from the name.
        QCOMPARE(lines[4][u"name"].toString(), QStringLiteral("Application Data"));
        QCOMPARE(lines[4][u"dir"].toBool(), true);
        QCOMPARE(lines[4][u"link"].toBool(), true);
        QCOMPARE(lines[4][u"time"].toString(), QStringLiteral("09:15"));
    }

    void utf8NamesPassThrough()
    {
        // No --today here; the name holds a tab between its UTF-8 bytes and the extension.
        const TRun run = RunCli({QStringLiteral("parse-listing")},
                                QByteArray("-rw-r--r-- 1 u g 1 Jan 31 2005 \xE6\x96\x87\xE4\xBB\xB6\t.txt\n"));
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.contains("\xE6\x96\x87\xE4\xBB\xB6\\u0009.txt"));
        const QList<QJsonObject> lines = JsonLines(run.Out);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0][u"name"].toString(), QString::fromUtf8("文件\t.txt"));
    }

    // Names in a character set: decoded with --charset as the other commands decode them (the
    // option before or after the command), else their bytes as they are.
    void namesInACharset_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("name");
        const QString parse = QStringLiteral("parse-listing");
        const QString sjis = QStringLiteral("--charset=Shift_JIS");
        // With Shift_JIS, the expected bytes differ from the input bytes: they are the name after
        // decoding, as written to the JSON output.
        QTest::newRow("shift_jis") << QStringList{parse, sjis} << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt");
        // The option and -v may come before the command name, with the same result.
        QTest::newRow("option first, verbose") << QStringList{QStringLiteral("-v"), sjis, parse}
                                               << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt");
        // Without --charset the name's input bytes appear in the output unchanged.
        QTest::newRow("no charset: the bytes") << QStringList{parse} << QByteArray("\x83\x65\x83\x58\x83\x67.txt");
    }

    void namesInACharset()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, name);
        const TRun run = RunCli(args, "-rw-r--r-- 1 u g 1 Jan 31 2005 \x83\x65\x83\x58\x83\x67.txt\n");  // テスト
        QCOMPARE(run.ExitCode, 0);
        // The check matches raw output bytes rather than going through JsonLines, so the exact
        // bytes of the name are compared.
        QVERIFY2(run.Out.contains("\"name\":\"" + name + '"'), run.Out.constData());
    }

    void emptyInputGivesNoOutput()
    {
        // RunCli writes no input at all here.
        const TRun run = RunCli({QStringLiteral("parse-listing")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QByteArray());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("parse-listing"), QStringLiteral("--bogus")};
        // An impossible date for --today is rejected like any other usage error.
        QTest::newRow("bad today") << QStringList{QStringLiteral("parse-listing"), QStringLiteral("--today"),
                                                  QStringLiteral("2024-02-30")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("parse-listing"), QStringLiteral("file")};
        QTest::newRow("unknown charset") << QStringList{QStringLiteral("parse-listing"), QStringLiteral("--charset"),
                                                        QStringLiteral("KOI8-R")};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("parse-everything")};
        QTest::newRow("no command") << QStringList{};
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        const TRun run = RunCli(args);
        // Every usage error exits with 2, writes a message to standard error and prints nothing to
        // standard output.
        QCOMPARE(run.ExitCode, 2);
        QVERIFY(!run.Err.isEmpty());
        QVERIFY(run.Out.isEmpty());
    }

    void helpListsTheCommand()
    {
        const TRun run = RunCli({QStringLiteral("--help")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.contains("parse-listing"));
        const TRun sub = RunCli({QStringLiteral("parse-listing"), QStringLiteral("--help")});
        QCOMPARE(sub.ExitCode, 0);
        // The usage line names the program as tarnel-cli rather than by the path it was started
        // from, which the next check confirms.
        QVERIFY2(sub.Out.startsWith("Usage: tarnel-cli parse-listing [options]"), sub.Out.constData());
        QVERIFY(!sub.Out.contains(TARNEL_CLI_PATH));
        QVERIFY(sub.Out.contains("--today"));
        QVERIFY(sub.Out.contains("--charset"));
    }
};

// A core application without a GUI is enough, since the tests only start processes.
QTEST_GUILESS_MAIN(TestParseListing)
#include "tst_parselisting.moc"
