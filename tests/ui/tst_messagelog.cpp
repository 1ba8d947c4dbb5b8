// The message log pane (prefixes, colours, the tab stop, one line per message) and the
// connection log file (name, time stamp, switches, a folder that is missing or unwritable).
#include "tlogfile.h"
#include "tmessagelog.h"
#include "ttempprofile.h"
#include "uistyle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {
// Reads the foreground of the block's first fragment only, so a line is judged by the colour its
// first run of text was given.
QColor ColorOfBlock(const QTextBlock &block)
{
    return block.begin().fragment().charFormat().foreground().color();
}

// Returns the marker "<missing>" when the file cannot be opened, so a failed comparison shows that
// the file was absent rather than an empty result.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

class TstMessageLog : public QObject {
    Q_OBJECT

private slots:
    // The part before the tab picks the colour. "<" is green, or dark red when the line is flagged
    // as an error. The command prefix, set to "cmd" plus a tab in lines(), is blue; "!" is red and
    // "~" black. CR, LF and CRLF are all dropped, so "a", "b", "c" and "d" joined by them show as
    // "abcd" in one block. "CMD" still matches the lower-case prefix.
    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QColor>("color");
        QTest::newRow("reply") << QStringLiteral("<\t 220 ready") << false << QStringLiteral("<\t 220 ready")
                               << QColor(0, 0x80, 0);
        QTest::newRow("error reply") << QStringLiteral("<\t 550 no") << true << QStringLiteral("<\t 550 no")
                                     << QColor(0x80, 0, 0);
        QTest::newRow("command") << QStringLiteral("cmd\t USER u") << false << QStringLiteral("cmd\t USER u")
                                 << QColor(0, 0, 0xFF);
        QTest::newRow("error") << QStringLiteral("!\t lost") << false << QStringLiteral("!\t lost")
                               << QColor(0xFF, 0, 0);
        QTest::newRow("line breaks") << QStringLiteral("~\t a\r\nb\nc\rd") << false << QStringLiteral("~\t abcd")
                                     << QColor(0, 0, 0);
        QTest::newRow("prefix case-blind") << QStringLiteral("CMD\t x") << false << QStringLiteral("CMD\t x")
                                           << QColor(0, 0, 0xFF);
    }

    void lines()
    {
        QFETCH(QString, text);
        QFETCH(bool, isError);
        TMessageLog log;
        TDisplaySettings display;
        // The command prefix the "command" and "prefix case-blind" rows rely on; it only reaches
        // the pane through ApplyDisplaySettings.
        display.LogCommandText = QStringLiteral("cmd\t");
        log.ApplyDisplaySettings(display);
        log.AddLogLine(text, isError);
        // One message gives exactly one block, whatever line breaks it held.
        QCOMPARE(log.document()->blockCount(), 1);
        QTEST(log.document()->firstBlock().text(), "shown");
        QTEST(ColorOfBlock(log.document()->firstBlock()), "color");
    }

    void unmatchedPrefixKeepsColourAndNoTabAddsNothing()
    {
        TMessageLog log;
        log.ApplyDisplaySettings(TDisplaySettings());
        log.AddLogLine(QStringLiteral("!\t first"), false);
        log.AddLogLine(QStringLiteral("no tab here"), false);
        log.AddLogLine(QStringLiteral("?\t other"), false);
        // Three calls give only two blocks: the line without a tab adds nothing. The unknown "?"
        // prefix still gets a line, drawn in the colour of the line before it, red from "!".
        QCOMPARE(log.document()->blockCount(), 2);
        QCOMPARE(ColorOfBlock(log.document()->lastBlock()), QColor(0xFF, 0, 0));
        QCOMPARE(log.toPlainText(), QStringLiteral("!\t first\n?\t other"));
    }

    void oneTabStopAfterTheWidestPrefix()
    {
        TMessageLog log;
        TDisplaySettings display;
        display.LogErrorText = QStringLiteral("ERROR:\t");
        log.ApplyDisplaySettings(display);
        const auto tabs = log.document()->defaultTextOption().tabs();
        // A single tab stop serves all prefixes. It sits no nearer than the width of the widest
        // one without its tab, here "ERROR:", so every message text starts in one column.
        QCOMPARE(tabs.size(), 1);
        const QFontMetricsF metrics(log.font(), &log);
        QVERIFY(tabs.first().position >= metrics.horizontalAdvance(QStringLiteral("ERROR:")));
        log.AddLogLine(QStringLiteral("~\t a"), false);
        log.ApplyDisplaySettings(display);  // changing the look empties the pane
        QVERIFY(log.document()->isEmpty());
    }

    void logFileNameAndTimeStamp_data()
    {
        QTest::addColumn<int>("logType");
        QTest::addColumn<int>("timeStamp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QByteArray am = QLocale::system().amText().toUtf8();
        // Daily names carry the day without a leading zero, "2005-03-7", while the month keeps its
        // zero. The opening line "连接开始。" comes before the message and each line ends in CRLF. The
        // stamp uses the system locale's AM text because 09:05 is before noon.
        QTest::newRow("daily, stamped") << 0 << 1 << QStringLiteral("连接日志 2005-03-7.log")
                                        << QByteArray("2005/03/07 09:05:01 " + am + " - 连接开始。\r\n2005/03/07 09:05:01 " +
                                                      am + " - 220 hi\r\n");
        // Monthly with no stamp: the name stops at the month and the lines are bare.
        QTest::newRow("monthly, plain") << 1 << 0 << QStringLiteral("连接日志 2005-03.log")
                                        << QByteArray("连接开始。\r\n220 hi\r\n");
    }

    void logFileNameAndTimeStamp()
    {
        QFETCH(int, logType);
        QFETCH(int, timeStamp);
        TTempProfile profile;
        TOptions options;
        options.LogFolder = profile.Path() + QStringLiteral("/Logs");  // missing: created
        options.LogType = logType;
        options.LogTimeStamp = timeStamp;
        TLogFile log;
        log.SetOptions(options);
        // A fixed clock makes the file name and each stamp predictable.
        log.SetClock([] { return QDateTime(QDate(2005, 3, 7), QTime(9, 5, 1)); });
        log.Write(QStringLiteral("220 hi"));  // opens first
        QFETCH(QString, name);
        QCOMPARE(QFileInfo(log.FileName()).fileName(), name);
        QTEST(ReadAll(log.FileName()), "content");
        // Neither group nor other users may read the file.
        QCOMPARE(QFileInfo(log.FileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());  // the log names hosts, users and commands
    }

    void afternoonStampAndClosingLines()
    {
        const QString stamp = TLogFile::TimeStamp(QDateTime(QDate(2005, 3, 7), QTime(12, 30, 0)));
        QCOMPARE(stamp, QStringLiteral("2005/03/07 12:30:00 ") + QLocale::system().pmText() + QStringLiteral(" - "));
        // A 12-hour clock: 00:01:02 shows as 12:01:02. mid(11, 8) skips the "2005/03/07 " date
        // part.
        QCOMPARE(TLogFile::TimeStamp(QDateTime(QDate(2005, 3, 7), QTime(0, 1, 2))).mid(11, 8), QStringLiteral("12:01:02"));

        TTempProfile profile;
        TOptions options;
        options.LogFolder = profile.Path();
        options.LogTimeStamp = 0;
        TLogFile log;
        log.SetOptions(options);
        // Open with nothing written still leaves the opening line; Close adds the closing line and
        // a dashed separator.
        log.Open();
        log.Close();
        QCOMPARE(ReadAll(log.FileName()),
                 QByteArray("连接开始。\r\n连接结束。\r\n-------------------------------------\r\n"));
    }

    void disabledWritesNothing()
    {
        TTempProfile profile;
        TOptions options;
        options.LogFolder = profile.Path() + QStringLiteral("/Logs");
        options.LogEnabled = 0;
        TLogFile log;
        log.SetOptions(options);
        log.Open();
        log.Write(QStringLiteral("x"));
        log.Close();
        // With logging off, not even the folder is created.
        QVERIFY(!QFileInfo::exists(options.LogFolder));
    }

    void unwritableFolderIsReportedOnce()
    {
        TTempProfile profile;
        QFile blocker(profile.FilePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TOptions options;
        // A plain file stands where a folder must be created, so creating the log folder fails.
        options.LogFolder = blocker.fileName() + QStringLiteral("/Logs");  // below a plain file
        TLogFile log;
        log.SetOptions(options);
        QStringList reports;
        log.OnFailure = [&](const QString &message) { reports << message; };
        log.Open();
        log.Write(QStringLiteral("a"));
        log.Close();
        // Open and Write both meet the failure, yet OnFailure is called only once.
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().startsWith(QStringLiteral("无法创建文件 ")));
    }

    void storedColours()
    {
        QPalette pal;
        // Stored colours are 0x00BBGGRR, so 0x00FF0000 is blue. Values with the top byte 0xFF name
        // palette roles instead: 5 gives Base and 8 gives Text.
        QCOMPARE(StoredColor(0x00FF0000, pal), QColor(0, 0, 0xFF));
        QCOMPARE(StoredColor(qint32(0xFF000005), pal), pal.color(QPalette::Base));
        QCOMPARE(StoredColor(qint32(0xFF000008), pal), pal.color(QPalette::Text));
    }
};

QTEST_MAIN(TstMessageLog)
#include "tst_messagelog.moc"
