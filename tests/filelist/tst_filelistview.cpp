// The local pane on real folders: rows, hidden entries, "..", sorting, the header-click rule,
// folder navigation, abandoned passes, view styles; and the queue list's bare control.
#include "tfilelistview.h"
#include "tqueuelistview.h"

#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Opening for writing creates the file. A QVERIFY failure here returns only from this helper; the
// calling test is already marked failed and keeps running.
void MakeFile(const QString &path, qint64 size = 0)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (size > 0)
        QVERIFY(f.resize(size));
}

// Rows are read in view order, so the ".." row is included where present.
QStringList Names(const TCustomFileListView &view)
{
    QStringList names;
    for (int r = 0; r < view.RowCount(); ++r)
        names << view.Item(r)->Name;
    return names;
}

// Clears the columns first, so calling this again does not add duplicates. It then adds column
// kinds 0 to 3; the tests read column 1 as size, 2 as date and 3 as a flags column.
void AllColumns(TCustomFileListView &view)
{
    view.ClearColumns();
    for (int kind = 0; kind < 4; ++kind)
        view.AddColumn(kind, ColumnWidth(kind, false));
    view.BuildColumns();
}
}  // namespace

class TstFileListView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;  // "sub" below the temp folder: files of several sizes, folders, a hidden file

    // A view on `path` with its model under test, after the first complete listing.
    std::unique_ptr<TFileListView> Open(const QString &path, int sortKind = 0, bool descending = false)
    {
        auto view = std::make_unique<TFileListView>();
        // Parented to the view, the tester checks every model change made during the listing, and
        // any failure fails the current test.
        new QAbstractItemModelTester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, view.get());
        AllColumns(*view);
        // Sorting is set before SetPath, so the first listing already arrives in that order.
        view->SetSortColumn(sortKind);
        view->SetDescending(descending);
        // The spy exists before SetPath, so a signal emitted during SetPath is still counted.
        QSignalSpy listed(view.get(), &TCustomFileListView::OnDirListed);
        view->SetPath(path);
        // A signal that arrived before wait started leaves the spy non-empty, so the view is still
        // accepted. On a real timeout nullptr is returned, and callers QVERIFY it.
        if (!listed.wait(5000) && listed.isEmpty())
            return nullptr;
        return view;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.filePath(QStringLiteral("sub"));
        // Two folders whose names differ in case, used to show that the name order ignores case.
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/Beta")));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/alpha")));
        MakeFile(m_root + QStringLiteral("/z.txt"), 10);
        MakeFile(m_root + QStringLiteral("/A.txt"), 2000);
        MakeFile(m_root + QStringLiteral("/empty"));
        MakeFile(m_root + QStringLiteral("/.hidden"), 5);
        // 5LL << 30 is 5368709120 bytes, beyond 32 bits.
        MakeFile(m_root + QStringLiteral("/huge.bin"), 5LL << 30);  // sparse
    }

    void rows()
    {
        auto view = Open(m_root);
        QVERIFY(view);
        // ".." comes first, then folders, then files, each group in name order without regard to
        // case. ".hidden" does not appear.
        QCOMPARE(Names(*view).join(QLatin1Char('|')), QStringLiteral("..|alpha|Beta|A.txt|empty|huge.bin|z.txt"));
        const TScanItem *parent = view->Item(0);
        // The ".." row has no size (-1) and an empty date text.
        QCOMPARE(parent->Size, -1);
        QCOMPARE(parent->TypeName, QStringLiteral("父文件夹"));
        QVERIFY(parent->DateText.isEmpty());
        QVERIFY(view->IsFolder(0) && view->IsFolder(1) && !view->IsFolder(3));
        QCOMPARE(view->Item(1)->TypeName, QStringLiteral("文件文件夹"));
        QCOMPARE(view->Item(1)->Size, -1);
        QCOMPARE(view->Item(4)->TypeName, QStringLiteral("未知类型"));
        // The full 64-bit size survives: 5368709120.
        QCOMPARE(view->Item(5)->Size, 5LL << 30);  // all 64 bits
        QVERIFY(view->Item(5)->ImageIndex >= 0);

        // Cells: blank size for folders, the date with its AM/PM mark, a blank flags column.
        QAbstractItemModel *m = view->model();
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
        // A folder's size cell holds a single space rather than an empty string.
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral(" "));
        // 5368709120 bytes are shown as "5 GB".
        QCOMPARE(m->index(5, 1).data().toString(), QStringLiteral("5 GB"));
        QCOMPARE(m->index(3, 1).data().toString(), FormatSize(-1, 2000));
        // The date text takes the form yyyy/mm/dd hh:mm followed by AM or PM.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d [AP]M$")).match(m->index(3, 2).data().toString()).hasMatch());
        QCOMPARE(m->index(3, 3).data().toString(), QStringLiteral(" "));
        QVERIFY(m->index(3, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        QVERIFY(m->index(3, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
        QVERIFY(view->Item(3)->FileDate != 0);
        QVERIFY(!m->index(3, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void rootHasNoParent()
    {
        auto view = Open(QStringLiteral("/"));
        QVERIFY(view);
        QVERIFY(view->RowCount() > 0);
        // The root folder lists entries but gets no ".." row.
        QVERIFY(!Names(*view).contains(QStringLiteral("..")));
    }

    void missingFolderIsEmpty()
    {
        // A folder that does not exist still ends its listing with OnDirListed, leaving no rows at
        // all.
        auto view = Open(m_dir.filePath(QStringLiteral("nowhere")));
        QVERIFY(view);
        QCOMPARE(view->RowCount(), 0);
    }

    void sorted_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("expected");
        // Descending by name reverses the whole order below "..", so files come before folders.
        QTest::newRow("name descending") << 0 << true << u"..|z.txt|huge.bin|empty|A.txt|Beta|alpha"_s;
        // Folders, which have no size, sort first, followed by 0, 10, 2000 and 5368709120 bytes.
        // Descending is the exact reverse below "..".
        QTest::newRow("size ascending") << 1 << false << u"..|alpha|Beta|empty|z.txt|A.txt|huge.bin"_s;
        QTest::newRow("size descending") << 1 << true << u"..|huge.bin|A.txt|z.txt|empty|Beta|alpha"_s;
    }

    void sorted()
    {
        QFETCH(int, kind);
        QFETCH(bool, descending);
        QFETCH(QString, expected);
        auto view = Open(m_root, kind, descending);
        QVERIFY(view);
        QCOMPARE(Names(*view).join(QLatin1Char('|')), expected);
    }

    void resortScansAgain()
    {
        auto view = Open(m_root);
        QVERIFY(view);
        QSignalSpy listed(view.get(), &TCustomFileListView::OnDirListed);
        view->SetSortColumn(ckSize);
        // Changing the sort column starts a new listing, and the header's sort indicator moves to
        // section 1.
        QVERIFY(listed.wait(5000));
        QCOMPARE(Names(*view).last(), QStringLiteral("huge.bin"));
        QCOMPARE(view->header()->sortIndicatorSection(), 1);
        view->SetSortColumn(ckSize);  // no change, no scan
        QTest::qWait(50);
        // Setting the same column again starts no listing, so the count stays at 1 after the 50 ms
        // wait.
        QCOMPARE(listed.count(), 1);
    }

    void columnClick_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("descending");
        // The view starts on column 0, ascending. Clicking another column keeps the current
        // direction; clicking the current column flips it. {1, 1, 2} therefore ends on 2
        // descending, and {0, 0} flips twice back to ascending.
        QTest::newRow("other column keeps ascending") << QList<int>{1} << 1 << false;
        QTest::newRow("same column toggles") << QList<int>{1, 1} << 1 << true;
        QTest::newRow("other column keeps descending") << QList<int>{1, 1, 2} << 2 << true;
        QTest::newRow("toggle back") << QList<int>{0, 0} << 0 << false;
    }

    void columnClick()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, kind);
        QFETCH(bool, descending);
        TFileListView view;
        AllColumns(view);
        for (int c : clicks)
            view.ColumnClick(c);
        QCOMPARE(view.SortColumn(), kind);
        QCOMPARE(view.Descending(), descending);
    }

    void doubleClickFolder()
    {
        auto view = Open(m_root);
        QVERIFY(view);
        QSignalSpy paths(view.get(), &TCustomFileListView::OnPathChange);
        QSignalSpy listed(view.get(), &TCustomFileListView::OnDirListed);
        // Row 3 is A.txt, a file, so double-clicking it changes nothing, and only one path change
        // is counted.
        emit view->doubleClicked(view->model()->index(3, 0));  // a file: nothing
        emit view->doubleClicked(view->model()->index(1, 0));
        QCOMPARE(paths.count(), 1);
        // The second signal argument is the new path.
        QCOMPARE(paths.at(0).at(1).toString(), m_root + QStringLiteral("/alpha"));
        // The path changes at once, before the new listing arrives. The empty alpha folder then
        // lists only "..".
        QCOMPARE(view->GetPath(), m_root + QStringLiteral("/alpha"));
        QVERIFY(listed.wait(5000));
        QCOMPARE(Names(*view), QStringList{QStringLiteral("..")});
        // Double-clicking ".." goes back to the parent.
        emit view->doubleClicked(view->model()->index(0, 0));
        QCOMPARE(view->GetPath(), m_root);
    }

    // A second request while the first folder is still being listed: only the second shows.
    void newRequestAbandonsOldPass()
    {
        const QString big = m_dir.filePath(QStringLiteral("big"));
        QVERIFY(QDir().mkpath(big));
        // 3000 files, so the first listing is still running when the second SetPath arrives.
        for (int i = 0; i < 3000; ++i)
            MakeFile(big + QStringLiteral("/f%1").arg(i));
        TFileListView view;
        new QAbstractItemModelTester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest, &view);
        AllColumns(view);
        QSignalSpy listed(&view, &TCustomFileListView::OnDirListed);
        view.SetPath(big);
        view.SetPath(m_root + QStringLiteral("/alpha"));
        QVERIFY(listed.wait(5000));
        QTest::qWait(100);
        // Even after 100 more ms there is only one OnDirListed, and the rows are alpha's: the
        // abandoned pass never reports.
        QCOMPARE(listed.count(), 1);
        QCOMPARE(Names(view), QStringList{QStringLiteral("..")});

        // And the big folder comes complete when asked for alone; then the view goes away mid-pass.
        view.SetPath(big);
        QVERIFY(listed.wait(5000));
        // 3000 files plus the ".." row give 3001.
        QCOMPARE(view.RowCount(), 3001);
        auto doomed = std::make_unique<TFileListView>();
        AllColumns(*doomed);
        doomed->SetPath(big);
        QTest::qWait(1);
        // The view is destroyed a moment after its listing started; the test passes if this does
        // not crash.
        doomed.reset();
    }

    // Details are the tree with every column. The other styles show the names in the icon view
    // over it, on the same rows and the same selection: large icons in a grid, small icons in
    // rows, the list in columns; a double click there opens a folder.
    void viewStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("downwards");  // the second row below the first, else beside it
        // Large icons use IconMode and lay rows side by side. Small icons use ListMode, also side
        // by side. The list style uses ListMode with rows stacked downwards.
        QTest::newRow("large icons") << 0 << int(QListView::IconMode) << false;
        QTest::newRow("small icons") << 1 << int(QListView::ListMode) << false;
        QTest::newRow("list") << 2 << int(QListView::ListMode) << true;
    }

    void viewStyles()
    {
        QFETCH(int, style);
        QFETCH(int, mode);
        QFETCH(bool, downwards);
        auto view = Open(m_root);
        QVERIFY(view);
        view->resize(500, 300);
        // The view is shown and exposed so that the icon view lays out its items and visualRect
        // becomes meaningful.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // A new view starts in style 3, the details tree, with the icon view hidden.
        QCOMPARE(view->ViewStyle(), 3);
        QVERIFY(view->IconView()->isHidden());

        view->SetViewStyle(style);
        QListView *icons = view->IconView();
        QVERIFY(icons->isVisible());
        // The icon view covers the whole of the tree's area.
        QCOMPARE(icons->geometry(), view->rect());
        QCOMPARE(int(icons->viewMode()), mode);
        QCOMPARE(icons->model()->index(1, icons->modelColumn()).data().toString(), QStringLiteral("alpha"));
        // The icon view shares the tree's model and selection model, so selecting in one selects
        // in the other.
        QCOMPARE(icons->selectionModel(), view->selectionModel());
        const int extent = view->style()->pixelMetric(style == 0 ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize);
        QCOMPARE(icons->iconSize(), QSize(extent, extent));
        // The list view lays out its items later, so the test polls until the second item has a
        // rectangle.
        QTRY_VERIFY(icons->visualRect(icons->model()->index(1, icons->modelColumn())).isValid());
        const QRect first = icons->visualRect(icons->model()->index(0, icons->modelColumn()));
        const QRect second = icons->visualRect(icons->model()->index(1, icons->modelColumn()));
        if (downwards)
            QVERIFY(second.top() > first.top() && second.left() == first.left());
        else
            QVERIFY(second.left() > first.left() && second.top() == first.top());

        QSignalSpy listed(view.get(), &TCustomFileListView::OnDirListed);
        const QPoint at = second.center();
        // As the desktop sends a double click: a click, then the second press as a double click.
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(listed.wait(5000));
        // Double-clicking the second item, alpha, opens that folder.
        QCOMPARE(view->GetPath(), m_root + QStringLiteral("/alpha"));

        view->SetViewStyle(3);
        QVERIFY(icons->isHidden());
        // Back in details, the header and the size column are visible again.
        QVERIFY(!view->isHeaderHidden() && !view->isColumnHidden(1));
        // The unknown style 7 is ignored, and the view stays in style 3.
        view->SetViewStyle(7);
        QCOMPARE(view->ViewStyle(), 3);
        QCOMPARE(view->columnWidth(2), 120);
        QVERIFY(view->rootIsDecorated() == false && view->uniformRowHeights());
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void queueViewHasNoScanner()
    {
        TQueueListView view;
        view.setObjectName(QStringLiteral("lvQueue"));
        // Rescan on a queue view adds no rows.
        view.Rescan();
        QCOMPARE(view.RowCount(), 0);
        QVERIFY(!view.rootIsDecorated());
    }
};

// The widget tests need a full QApplication.
QTEST_MAIN(TstFileListView)
#include "tst_filelistview.moc"
