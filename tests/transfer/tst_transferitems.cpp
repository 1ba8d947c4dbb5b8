// The texts and file walks a transfer is prepared from, and the scanner's argument list.
#include "daycount.h"
#include "settingsrecords.h"
#include "transferitems.h"
#include "virusscan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {
// Builds a QString from UTF-8 text, which the non-ASCII names below need.
const QString S(const char *text) { return QString::fromUtf8(text); }

// Creates the parent folders and a five-byte file, which is why planUpload expects every size to
// be 5.
bool Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("12345") == 5;
}
}  // namespace

// Checks item-text parsing and formatting, DOS date conversion, upload planning over a real
// temporary tree, and the virus-scanner command line.
class TstTransferItems : public QObject {
    Q_OBJECT

private slots:
    void uploadItemPath_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << S("/a/b.txt") << S("/a/b.txt");
        // Trailing |size|date fields are stripped only when both are numbers; with one number, as
        // in the last row, the whole text is the path.
        QTest::newRow("size and date") << S("/a/b.txt|12|345") << S("/a/b.txt");
        QTest::newRow("bar in the name") << S("/a/x|y.txt") << S("/a/x|y.txt");
        // Only the last two fields are taken as size and date, so earlier bars stay in the name.
        QTest::newRow("bar in the name, dropped") << S("/a/x|1|y|12|345") << S("/a/x|1|y");
        QTest::newRow("one number only") << S("/a/b|12") << S("/a/b|12");
    }

    void uploadItemPath()
    {
        QFETCH(QString, item);
        QFETCH(QString, path);
        QCOMPARE(UploadItemPath(item), path);
    }

    void downloadItem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << QByteArray("/p/a.txt|12|345") << true << QByteArray("/p/a.txt") << qint64(12) << false;
        // 5000000000 does not fit in 32 bits, so this checks that the size is parsed as 64-bit.
        QTest::newRow("bar in the name") << QByteArray("/p/a|1|b|5000000000|0") << true << QByteArray("/p/a|1|b")
                                         << qint64(5000000000) << false;
        // A trailing / marks a folder.
        QTest::newRow("folder") << QByteArray("/p/d/|0|0") << true << QByteArray("/p/d/") << qint64(0) << true;
        // Without two numeric fields parsing fails, and the remaining columns are not fetched.
        QTest::newRow("no fields") << QByteArray("/p/a.txt") << false << QByteArray() << qint64(0) << false;
        QTest::newRow("not numbers") << QByteArray("/p/a|b|c") << false << QByteArray() << qint64(0) << false;
    }

    void downloadItem()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        TDownloadItem item;
        QCOMPARE(ParseDownloadItem(text, item), ok);
        if (!ok)
            return;
        QFETCH(QByteArray, path);
        QFETCH(qint64, size);
        QFETCH(bool, folder);
        QCOMPARE(item.RemotePath, path);
        QCOMPARE(item.Size, size);
        QCOMPARE(item.IsDir(), folder);
        // Formatting the parsed fields must give back the exact input text.
        QCOMPARE(DownloadItemText(item.RemotePath, item.Size, item.Date), text);
    }

    void dosDate()
    {
        // 2024-03-10 13:45:20
        const qint32 packed = qint32((44u << 25 | 3u << 21 | 10u << 16) | (13u << 11 | 45u << 5 | 10u));
        QCOMPARE(DosDateTimeToDays(packed), DateTimeToDays(QDateTime(QDate(2024, 3, 10), QTime(13, 45, 20))));
        // Zero and negative packed values both give -1.
        QCOMPARE(DosDateTimeToDays(0), -1.0);
        QCOMPARE(DosDateTimeToDays(-5), -1.0);
    }

    // Folders before what they hold, dot-folders and links to folders left out, dot-files
    // kept, missing items reported; the base is the first item's folder.
    void planUpload()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(Touch(root + S("/top/a/b/f.txt")));
        QVERIFY(Touch(root + S("/top/.dot")));
        QVERIFY(Touch(root + S("/top/.hidden/no.txt")));
        QVERIFY(QDir().mkpath(root + S("/top/empty")));
        // top/link points to top/a; it must appear among neither the folders nor the files.
        QVERIFY(QFile::link(root + S("/top/a"), root + S("/top/link")));
        QVERIFY(Touch(root + S("/elsewhere/out.txt")));
        QVERIFY(Touch(root + S("/loose.txt")));

        // loose.txt carries |5|0 fields that are stripped, gone does not exist, and
        // elsewhere/out.txt lies outside top.
        const TUploadPlan plan = PlanUpload({root + S("/top"), root + S("/loose.txt|5|0"), root + S("/gone"),
                                             root + S("/elsewhere/out.txt")});
        // LocalBase is the first item's parent folder, with a trailing slash.
        QCOMPARE(plan.LocalBase, root + u'/');
        // top comes before what it holds; .hidden is left out, while the empty folder is kept.
        QCOMPARE(plan.Folders, (QStringList{root + S("/top"), root + S("/top/a"), root + S("/top/a/b"),
                                            root + S("/top/empty")}));
        QStringList files;
        for (const TUploadFile &f : plan.Files) {
            files << f.Path;
            QCOMPARE(f.Size, qint64(5));
        }
        // .dot is kept though .hidden is not, and the loose items follow in the order given.
        QCOMPARE(files, (QStringList{root + S("/top/.dot"), root + S("/top/a/b/f.txt"), root + S("/loose.txt"),
                                     root + S("/elsewhere/out.txt")}));
        QCOMPARE(plan.Missing, QStringList{root + S("/gone")});
        QCOMPARE(RelativeRemotePath(plan, root + S("/top/a/b/f.txt"), {}), QByteArray("top/a/b/f.txt"));
        // With GBK the name is re-encoded, so the Chinese character becomes two bytes.
        QCOMPARE(RelativeRemotePath(plan, root + S("/top/a/中.txt"), TNameCodec(S("GBK"))), QByteArray("top/a/\xd6\xd0.txt"));
        // A path outside LocalBase keeps only its file name.
        QCOMPARE(RelativeRemotePath(plan, S("/other/place/x.txt"), {}), QByteArray("x.txt"));
    }

    void virusScanArguments_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("arguments");
        // The file name holds quotes, shell syntax and non-ASCII text; each row expects it passed
        // unchanged as a single argument.
        const QString file = S("/d/it's \"x\"; $(rm -rf ~) `id` 名.exe");
        // The quotes around %filename are consumed rather than passed on.
        QTest::newRow("quoted") << S("--scan \"%filename\"") << QStringList{S("--scan"), file};
        QTest::newRow("bare") << S("%filename") << QStringList{file};
        // %filename inside a word is replaced in place, keeping the rest of the word.
        QTest::newRow("inside an option") << S("-f=%filename --quiet") << QStringList{S("-f=") + file, S("--quiet")};
        QTest::newRow("twice") << S("%filename %filename") << QStringList{file, file};
        QTest::newRow("none") << S("--all") << QStringList{S("--all")};
    }

    void virusScanArguments()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, arguments);
        QCOMPARE(VirusScanArguments(commandLine, S("/d/it's \"x\"; $(rm -rf ~) `id` 名.exe")), arguments);
    }

    // Nothing runs when the check is off or the type is not listed; a missing scanner says so.
    void virusScanWhen()
    {
        TOptions o;
        o.AVScanner = S("/no/such/scanner");
        o.AVType = S("exe;zip");
        o.UseAntiVirus = false;
        // With the check off the result is empty and no scanner is started.
        QCOMPARE(StartVirusScan(o, S("/d/a.exe")), QString());
        o.UseAntiVirus = true;
        o.AVOnlyTypes = true;
        // With AVOnlyTypes set, only extensions listed in AVType are scanned, and .txt is not.
        QCOMPARE(StartVirusScan(o, S("/d/a.txt")), QString());
        // The extension matches regardless of case, so a.EXE starts a scan; the returned line
        // names the missing scanner and the file.
        const QString line = StartVirusScan(o, S("/d/a.EXE"));
        QVERIFY(line.contains(S("The scanner software is missing!")));
        QVERIFY(line.contains(S("/d/a.EXE")));
    }
};

QTEST_GUILESS_MAIN(TstTransferItems)
#include "tst_transferitems.moc"
