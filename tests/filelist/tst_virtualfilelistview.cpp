// The remote pane: rows from a parsed listing, rejected lines, listings the session hands
// over, Clear, folder navigation in the server's bytes.
#include "listing.h"
#include "sortkeys.h"
#include "tcustomscanthread.h"
#include "tvirtualfilelistview.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace Qt::StringLiterals;

namespace {
// Every kind of line the parser meets: CRLF ends, a "total" header, the server's own "." and ".."
// entries, a size beyond 32 bits, a folder, a link to it, a file without extension, a blank line
// and text that is no entry. The pane keeps one ".." row, drops ".", and reports only the header
// and the last line as rejected.
const QByteArray kListing =
    "total 12\r\n"
    "drwxr-xr-x   2 u g     4096 Jan 02  2020 .\r\n"
    "drwxr-xr-x   2 u g     4096 Jan 02  2020 ..\r\n"
    "-rw-r--r--   1 u g  6442450944 Mar 05  2021 disk.IMG\r\n"
    "drwxr-xr-x   2 u g     4096 Feb 03  2019 src\r\n"
    "lrwxrwxrwx   1 u g        7 Feb 03  2019 latest -> src\r\n"
    "-rw-r--r--   1 u g      120 Dec 31  2019 readme\r\n"
    "\r\n"
    "this is no entry\r\n";

// Wraps the parse result in a shared pointer to const, the form ShowListing takes.
std::shared_ptr<const TListing> Parsed(const QByteArray &text)
{
    return std::make_shared<const TListing>(ParseListing(text));
}

QStringList Names(const TCustomFileListView &view)
{
    QStringList names;
    for (int r = 0; r < view.RowCount(); ++r)
        names << view.Item(r)->Name;
    return names;
}

// One remote pane with four columns. The tests read column 1 as size, column 2 as date and column
// 3 as attributes.
struct TPane {
    TVirtualFileListView View;
    QSignalSpy Listed{&View, &TCustomFileListView::OnDirListed};

    TPane()
    {
        // Parented to the view, so it lives exactly as long as the view. Any broken model rule
        // while rows change fails the running test.
        new QAbstractItemModelTester(View.model(), QAbstractItemModelTester::FailureReportingMode::QtTest, &View);
        View.setObjectName(QStringLiteral("lvRemote"));
        for (int kind = 0; kind < 4; ++kind)
            View.AddColumn(kind, ColumnWidth(kind, true));
        View.BuildColumns();
    }

    // True once a new OnDirListed arrives, waiting up to five seconds. Rows come asynchronously,
    // so each ShowListing or ColumnClick must be waited for before rows are read.
    bool WaitListed()
    {
        const qsizetype before = Listed.count();
        return Listed.count() > before || Listed.wait(5000);
    }
};
}  // namespace

class TstVirtualFileListView : public QObject {
    Q_OBJECT

private slots:
    void rowsAndErrors()
    {
        TPane p;
        QSignalSpy errors(&p.View, &TVirtualFileListView::OnListError);
        p.View.ShowListing("/pub", Parsed(kListing));
        QVERIFY(p.WaitListed());
        QCOMPARE(p.View.GetPath(), QStringLiteral("/pub/"));
        // ".." comes first, then folders (the link "latest" counts as one), then files, each group
        // by name.
        QCOMPARE(Names(p.View).join(QLatin1Char('|')), QStringLiteral("..|latest|src|disk.IMG|readme"));
        QStringList rejected;
        // Each OnListError carries the pane and the raw line bytes without the line end. The blank
        // line is not reported.
        for (const QList<QVariant> &e : errors) {
            QCOMPARE(e.at(0).value<TCustomFileListView *>(), &p.View);
            rejected << QString::fromUtf8(e.at(1).toByteArray());
        }
        QCOMPARE(rejected, (QStringList{QStringLiteral("total 12"), QStringLiteral("this is no entry")}));

        // Rows follow the order above: 0 "..", 1 "latest", 3 "disk.IMG", 4 "readme". A size of -1
        // on the parent row means it has none.
        const TScanItem parent = p.View.GetItem(0);
        QCOMPARE(parent.Size, -1);
        QCOMPARE(parent.TypeName, QStringLiteral("父文件夹"));
        const TScanItem link = p.View.GetItem(1);
        QVERIFY(link.IsLink && link.IsDir);
        const TScanItem disk = p.View.GetItem(3);
        // 6442450944 is 6 × 2^30, too large for 32 bits. A date with a year and no time reads as
        // midnight.
        QCOMPARE(disk.Size, 6442450944);
        QCOMPARE(disk.DateText, QStringLiteral("2021/03/05 00:00"));
        QCOMPARE(disk.Attributes, QStringLiteral("-rw-r--r--"));
        QCOMPARE(disk.TypeName.isEmpty(), false);
        QCOMPARE(disk.FileDate, PackDosDateTime(QDate(2021, 3, 5), QTime(0, 0)));
        // "readme" has no extension, so it gets the unknown-type name.
        QCOMPARE(p.View.GetItem(4).TypeName, QStringLiteral("未知类型"));
        // A row past the end gives an empty item rather than a failure.
        QCOMPARE(p.View.GetItem(99).Name, QString());

        QAbstractItemModel *m = p.View.model();
        QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral(" "));  // folder: no size
        // 6442450944 bytes shown in whole GB.
        QCOMPARE(m->index(3, 1).data().toString(), QStringLiteral("6 GB"));
        QCOMPARE(m->index(3, 3).data().toString(), QStringLiteral("-rw-r--r--"));
        QCOMPARE(m->index(2, 2).data().toString(), QStringLiteral("2019/02/03 00:00"));
    }

    void parentShownAtRoot()
    {
        TPane p;
        p.View.ShowListing("/", Parsed("-rw-r--r-- 1 u g 1 Jan 01 2020 a\n"));
        QVERIFY(p.WaitListed());
        // Even at "/", where there is no parent, the ".." row is added.
        QCOMPARE(Names(p.View), (QStringList{QStringLiteral(".."), QStringLiteral("a")}));
    }

    void sortedByFlagsAndRescannedWithoutConnection()
    {
        TPane p;
        p.View.ShowListing("/", Parsed("-rwxr-xr-x 1 u g 1 Jan 01 2020 b\n"
                           "drwx------ 1 u g 1 Jan 01 2020 z\n"
                           "-rw-r--r-- 1 u g 9 Jan 01 2020 c\n"
                           "-rw-r--r-- 1 u g 1 Jan 01 2020 a\n"));
        QVERIFY(p.WaitListed());
        // Column 3 sorts by attribute text. The folder z stays ahead of the files, files go by
        // attributes ("-rw-r--r--" before "-rwxr-xr-x"), and equal ones go by name, so a comes
        // before c.
        p.View.ColumnClick(3);
        QVERIFY(p.WaitListed());
        QCOMPARE(Names(p.View).join(QLatin1Char('|')), QStringLiteral("..|z|a|c|b"));
        // The second click reverses everything below "..": files now come before the folder, and a
        // and c swap too. Each click signals OnDirListed again with no server involved.
        p.View.ColumnClick(3);
        QVERIFY(p.WaitListed());
        QCOMPARE(Names(p.View).join(QLatin1Char('|')), QStringLiteral("..|b|c|a|z"));
    }

    void clearForgetsEverything()
    {
        TPane p;
        p.View.ShowListing("/a", Parsed(kListing));
        QVERIFY(p.WaitListed());
        // Clear empties rows and path at once. The wait then checks that no work still in progress
        // refills the pane.
        p.View.Clear();
        QCOMPARE(p.View.RowCount(), 0);
        QCOMPARE(p.View.GetPath(), QString());
        QTest::qWait(50);
        QCOMPARE(p.View.RowCount(), 0);
        QCOMPARE(p.View.GetItem(0).Name, QString());
    }

    // Rows index kListing as the pane orders it: 0 "..", 1 "latest", 2 "src", 3 "disk.IMG".
    // expected is the path OnRemotePathChange carries; empty means no signal, as for a file. At
    // "/" the parent is "/" itself.
    void doubleClick_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("into a folder") << "/pub"_ba << 2 << "/pub/src/"_ba;
        QTest::newRow("into a link") << "/pub"_ba << 1 << "/pub/latest/"_ba;
        QTest::newRow("parent") << "/pub/x/"_ba << 0 << "/pub/"_ba;
        QTest::newRow("parent of a top folder") << "/pub"_ba << 0 << "/"_ba;
        QTest::newRow("parent at the root") << "/"_ba << 0 << "/"_ba;
        QTest::newRow("a file") << "/pub"_ba << 3 << QByteArray();
        // The folder's own bytes, not their lossy display form.
        QTest::newRow("into a GBK folder") << "/\xd6\xd0/"_ba << 1 << "/\xd6\xd0/\xce\xc4/"_ba;
        QTest::newRow("out of a GBK folder") << "/\xd6\xd0/\xce\xc4/"_ba << 0 << "/\xd6\xd0/"_ba;
    }

    void doubleClick()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, row);
        QFETCH(QByteArray, expected);
        TPane p;
        QSignalSpy paths(&p.View, &TVirtualFileListView::OnRemotePathChange);
        // The GBK rows list one folder named by raw non-UTF-8 bytes, so row 1 is that folder.
        p.View.ShowListing(path, Parsed(path.contains('\xd6') ? "drwxr-xr-x 2 u g 1 Jan 01 2020 \xce\xc4\r\n"_ba : kListing));
        QVERIFY(p.WaitListed());
        emit p.View.doubleClicked(p.View.model()->index(row, 0));
        QCOMPARE(paths.isEmpty() ? QByteArray() : paths.at(0).at(1).toByteArray(), expected);
        // A double-click only asks for the new path. The pane keeps its listing and its
        // slash-terminated path until another listing is shown.
        QCOMPARE(p.View.RemotePath(), path.endsWith('/') ? path : path + '/');
        // Encoding the display path gives back the exact server bytes, even when they are not
        // UTF-8.
        QCOMPARE(p.View.Names().Encode(p.View.GetPath()), p.View.RemotePath());
    }

    void nameBytesKept()
    {
        TPane p;
        const QByteArray gbk = "\xd6\xd0\xce\xc4.txt";  // not UTF-8
        // Row 1 is the folder with UTF-8 name bytes, since folders sort first. Row 2 is the file
        // whose name bytes are not UTF-8.
        p.View.ShowListing("/", Parsed("-rw-r--r-- 1 u g 1 Jan 01 2020 " + gbk + "\nd--------- 1 u g 1 Jan 01 2020 \xe4\xb8\xad\n"));
        QVERIFY(p.WaitListed());
        QCOMPARE(p.View.GetItem(1).Name, QStringLiteral("中"));
        QCOMPARE(p.View.GetItem(1).RemoteName(), QByteArray("\xe4\xb8\xad"));
        // RemoteName returns the bytes as listed, which the lossy display name could not restore.
        QCOMPARE(p.View.GetItem(2).RemoteName(), gbk);
    }

    // Listings handed over in quick succession: only the last one shows, once.
    void lastListingWins()
    {
        TPane p;
        QByteArray big;
        for (int i = 0; i < 5000; ++i)
            big += "-rw-r--r-- 1 u g " + QByteArray::number(i) + " Jan 01 2020 f" + QByteArray::number(i) + '\n';
        p.View.ShowListing("/big", Parsed(big));
        p.View.ShowListing("/small", Parsed("-rw-r--r-- 1 u g 1 Jan 01 2020 s\n"));
        QVERIFY(p.WaitListed());
        // The 5000-row listing was replaced before it finished. After this extra wait, no late
        // OnDirListed from it has appeared.
        QTest::qWait(100);
        QCOMPARE(p.Listed.count(), 1);
        QCOMPARE(Names(p.View), (QStringList{QStringLiteral(".."), QStringLiteral("s")}));
        QSignalSpy inserted(p.View.model(), &QAbstractItemModel::rowsInserted);
        p.View.ShowListing("/big", Parsed(big));
        QVERIFY(p.WaitListed());
        QCOMPARE(p.View.RowCount(), 5001);
        // Handed over in batches, none larger than the limit.
        QVERIFY(inserted.count() >= 5001 / TCustomScanThread::BatchRows);
        // Arguments 1 and 2 of rowsInserted are the first and last row, so each batch adds at most
        // BatchRows rows.
        for (const QList<QVariant> &batch : inserted)
            QVERIFY(batch.at(2).toInt() - batch.at(1).toInt() < TCustomScanThread::BatchRows);
        // Names sort as text, and "f999" is greater than every other name from f0 to f4999, so it
        // is last: row 5000 after "..".
        QCOMPARE(p.View.GetItem(5000).Name, QStringLiteral("f999"));  // name order
    }
};

QTEST_MAIN(TstVirtualFileListView)
#include "tst_virtualfilelistview.moc"
