/*
 * Shows a pane's rows either as a tree with columns (the details style) or in a QListView laid
 * over that tree for the icon, small icon and list styles. The two views share one model and one
 * selection model. Rows arrive from a scanner thread through queued signals tagged with a request
 * number, and only the latest request's rows are kept. Both views send their mouse events through
 * one set of rules. A press records its point, a move past the drag distance starts a drag with
 * OnStartDrag's data, and a right-button menu request is held until the release. Changing the sort
 * column, the direction or the columns rescans.
 */
#include "tcustomfilelistview.h"
#include "tcustomscanthread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>

namespace {
// Drags start by the pane's own rule (see TCustomFileListView::MoveForDrag), never by the
// list view's.
class TIconListView : public QListView {
public:
    using QListView::QListView;

protected:
    void startDrag(Qt::DropActions) override {}
};
}  // namespace

TCustomFileListView::TCustomFileListView(QWidget *parent) : TCustomFileListView(false, parent)
{
}

TCustomFileListView::TCustomFileListView(bool remote, QWidget *parent)
    : QTreeView(parent), m_remote(remote), m_model(new TFileListModel(remote, this))
{
    // A flat table of whole rows: no root decoration, no expanding, no editing, and selection
    // always by row.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts itself, because the scanner delivers rows already ordered by m_sortKind
    // and m_descending. The header stays clickable so the owner can pass a click to ColumnClick.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    setModel(m_model);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Only indexes of this view's own model activate a row.
        if (index.isValid() && index.model() == m_model)
            ActivateRow(index.row());
    });
    // The icon view is built hidden and gets the model only when ApplyViewStyle shows a style
    // other than details.
    BuildIconView();
}

void TCustomFileListView::BuildIconView()
{
    m_iconView = new TIconListView(this);
    m_iconView->setObjectName(QStringLiteral("IconView"));
    m_iconView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_iconView->setFrameShape(QFrame::NoFrame);
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setWrapping(true);
    // Not uniform: the first row is "..", and every name would be cut to its width.
    m_iconView->setUniformItemSizes(false);
    // Large folders lay out in slices, so the window answers while they come in.
    m_iconView->setLayoutMode(QListView::Batched);
    // The icon view's startDrag is empty, so any drag from it starts through MoveForDrag in this
    // object's event filter.
    m_iconView->setDragEnabled(true);
    m_iconView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_iconView->hide();
    // The filter sends the icon view's mouse events into the same drag and menu rules that the
    // tree's own handlers use.
    m_iconView->viewport()->installEventFilter(this);
    connect(m_iconView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            ActivateRow(index.row());
    });
    // The owner's pop-up menu hangs on this view's signal, in this view's viewport's terms.
    connect(m_iconView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The point goes from the icon view's viewport to global coordinates and back into this
        // view's viewport, so the owner's handler works with this view alone.
        emit customContextMenuRequested(viewport()->mapFromGlobal(m_iconView->viewport()->mapToGlobal(at)));
    });
}

void TCustomFileListView::ActivateRow(int row)
{
    // A row with no record, such as -1 or one past the end, does nothing.
    if (!Item(row))
        return;
    // Folders, ".." included, go to the subclass's FolderActivated; files are announced through
    // OnFileActivated.
    if (IsFolder(row))
        FolderActivated(row);
    else
        emit OnFileActivated(this, row);
}

int TCustomFileListView::ParentRow() const
{
    // ".." sorts first whatever the order.
    const TScanItem *first = Item(0);
    // Example: a first row named ".." that is a folder gives 0; an empty list, or a first row with
    // any other name, gives -1.
    return first && first->IsDir && first->Name == QLatin1String("..") ? 0 : -1;
}

TCustomFileListView::~TCustomFileListView() = default;

bool TCustomFileListView::DragDistanceReached(const QPoint &pressed, const QPoint &now)
{
    constexpr int kDragDistance = 9;
    // The test is strictly greater on either axis. Example: a press at (10,10) and a move to
    // (19,10) differ by 9, which is not enough; a move to (20,10) differs by 10 and starts a drag.
    return qAbs(now.x() - pressed.x()) > kDragDistance || qAbs(now.y() - pressed.y()) > kDragDistance;
}

void TCustomFileListView::PressForDrag(QMouseEvent *event)
{
    // Either button can start a drag; a press of any other button leaves the recorded press as it
    // was.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        m_pressedAt = event->position().toPoint();
        m_buttonDown = true;
    }
}

bool TCustomFileListView::MoveForDrag(QMouseEvent *event)
{
    // Exactly one of the two buttons and no modifier key. A move with both buttons held, or a move
    // with Ctrl, goes to the view's own handling, which may extend the selection.
    const bool oneButton = event->buttons() == Qt::LeftButton || event->buttons() == Qt::RightButton;
    if (!m_buttonDown || !OnStartDrag || !oneButton || event->modifiers() != Qt::NoModifier
        || !DragDistanceReached(m_pressedAt, event->position().toPoint()) || !selectionModel()->hasSelection())
        return false;
    // The press is used up, and any held menu is dropped, so a right-button drag shows no menu on
    // release.
    m_buttonDown = false;
    m_menuHeld = false;
    StartRowDrag();
    return true;
}

void TCustomFileListView::ReleaseForMenu(QMouseEvent *event, QWidget *viewport)
{
    // Every release ends the press, whichever button it was.
    m_buttonDown = false;
    if (event->button() != Qt::RightButton || !m_menuHeld)
        return;
    m_menuHeld = false;
    // The held menu goes to the viewport that got the press, as a mouse menu event at the release
    // point. HoldMenu takes menu requests only while the right button is down, so this event is
    // not held a second time.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(), event->globalPosition().toPoint(),
                           event->modifiers());
    QCoreApplication::sendEvent(viewport, &menu);
}

// Where the desktop asks for the pop-up menu as the right button goes down, the menu waits
// for the release: a right drag must be able to start first.
bool TCustomFileListView::HoldMenu(QEvent *event)
{
    // Only mouse menu requests made while the right button is down are held, and only when the
    // owner can make drags at all. Keyboard menus, and menus asked for on release, pass straight
    // through.
    if (event->type() != QEvent::ContextMenu || !OnStartDrag
        || static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Mouse
        || !(QGuiApplication::mouseButtons() & Qt::RightButton))
        return false;
    // Accepting the event and returning true keeps the view from showing the menu now;
    // ReleaseForMenu sends it again on release.
    m_menuHeld = true;
    event->accept();
    return true;
}

void TCustomFileListView::mousePressEvent(QMouseEvent *event)
{
    PressForDrag(event);
    // The press is recorded first and then handed on, so the tree still selects and focuses as
    // usual.
    QTreeView::mousePressEvent(event);
}

void TCustomFileListView::mouseMoveEvent(QMouseEvent *event)
{
    // A move that started a drag is kept from the tree, so the tree does not also act on it.
    if (!MoveForDrag(event))
        QTreeView::mouseMoveEvent(event);
}

void TCustomFileListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    // The tree finishes handling the release before the held menu is sent.
    ReleaseForMenu(event, viewport());
}

bool TCustomFileListView::viewportEvent(QEvent *event)
{
    // HoldMenu goes first, so a held menu request never reaches the tree's handling.
    return HoldMenu(event) || QTreeView::viewportEvent(event);
}

void TCustomFileListView::leaveEvent(QEvent *event)
{
    // Leaving the widget ends the press, so coming back with the button still down cannot start a
    // drag.
    m_buttonDown = false;
    QTreeView::leaveEvent(event);
}

bool TCustomFileListView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the icon view's viewport is handled here; the tree's own mouse events come through the
    // overrides above.
    if (watched != m_iconView->viewport())
        return QTreeView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        PressForDrag(static_cast<QMouseEvent *>(event));
        // Press and release return false, so the list view still selects and clicks as usual.
        return false;
    case QEvent::MouseMove:
        return MoveForDrag(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        ReleaseForMenu(static_cast<QMouseEvent *>(event), m_iconView->viewport());
        return false;
    case QEvent::Leave:
        m_buttonDown = false;
        return false;
    default:
        // Every other event, menu requests among them, goes to HoldMenu, which takes only a held
        // mouse menu.
        return HoldMenu(event);
    }
}

void TCustomFileListView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // The icon view covers the whole of this widget, header included, and it must follow every
    // resize.
    m_iconView->setGeometry(rect());
}

void TCustomFileListView::StartRowDrag()
{
    QMimeData *data = OnStartDrag();
    if (!data)
        return;
    // The source is whichever view is showing, so a TDropTarget on that view sees the drag as its
    // own and refuses it. Only copying is offered, and exec returns when the drag ends.
    auto *drag = new QDrag(m_iconView->isVisible() ? static_cast<QWidget *>(m_iconView) : this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TCustomFileListView::AttachScanner(TCustomScanThread *scanner)
{
    // Every handler compares the request tag with m_request, so signals from a scan that a newer
    // request replaced are dropped. The queued connections run the handlers on this object's
    // thread.
    m_scanner = scanner;
    connect(scanner, &TCustomScanThread::ListErrors, this, [this](quint64 request, const QList<QByteArray> &lines) {
        if (request == m_request)
            ListErrors(lines);
    }, Qt::QueuedConnection);
    connect(scanner, &TCustomScanThread::ScanBegun, this, [this](quint64 request, qsizetype count) {
        // The model is emptied for count rows, and the records it held are handed back to the
        // scanner through Discard.
        if (request == m_request)
            m_scanner->Discard(m_model->Clear(count));
    }, Qt::QueuedConnection);
    connect(scanner, &TCustomScanThread::RowsReady, this, [this](quint64 request, const QList<TScanItem> &rows) {
        if (request == m_request)
            m_model->Append(rows);
        // BatchTaken is sent even for a stale batch, so the scanner hears about every batch it
        // sent.
        m_scanner->BatchTaken(request);
    }, Qt::QueuedConnection);
    connect(scanner, &TCustomScanThread::ScanDone, this, [this](quint64 request) {
        if (request == m_request) {
            // When m_listed catches up with m_request, ScanPending turns false.
            m_listed = request;
            emit OnDirListed(this);
        }
    }, Qt::QueuedConnection);
    // The thread starts only after every connection exists, so no early signal finds nothing
    // connected.
    scanner->start();
}

void TCustomFileListView::RequestScan(const QString &path)
{
    if (m_scanner)
        m_scanner->Scan(path, m_sortKind, m_descending, ++m_request);
}

void TCustomFileListView::DropRows()
{
    // A scan of an empty path with a new tag makes every older batch stale.
    if (m_scanner)
        m_scanner->Scan(QString(), m_sortKind, m_descending, ++m_request);
    m_listed = m_request;  // no rows is all there is to show
    // The records cleared from the model go to the scanner when there is one; otherwise they are
    // destroyed here.
    std::vector<TScanItem> old = m_model->Clear();
    if (m_scanner)
        m_scanner->Discard(std::move(old));
}

void TCustomFileListView::ClearColumns()
{
    m_columns.clear();
}

void TCustomFileListView::AddColumn(int kind, int width)
{
    m_columns.append({kind, width});
}

QList<int> TCustomFileListView::ColumnKinds() const
{
    QList<int> kinds;
    for (const auto &c : m_columns)
        kinds.append(c.first);
    return kinds;
}

void TCustomFileListView::BuildColumns()
{
    // The model learns the column kinds first; then each section gets its width in list order.
    m_model->SetColumns(ColumnKinds());
    for (int i = 0; i < m_columns.size(); ++i)
        setColumnWidth(i, m_columns.at(i).second);
    // ApplyViewStyle picks the name column from the kinds, so it must run after the columns are
    // set.
    ApplyViewStyle();
    ShowSortIndicator();
    Rescan();
}

void TCustomFileListView::SetSortColumn(int kind)
{
    // An unchanged value neither moves the indicator nor rescans.
    if (kind == m_sortKind)
        return;
    m_sortKind = kind;
    ShowSortIndicator();
    Rescan();
}

void TCustomFileListView::SetDescending(bool on)
{
    if (on == m_descending)
        return;
    m_descending = on;
    ShowSortIndicator();
    Rescan();
}

void TCustomFileListView::ColumnClick(int section)
{
    // A section with no entry in the column list is ignored.
    if (section < 0 || section >= m_columns.size())
        return;
    const int kind = m_columns.at(section).first;
    // Example: with columns (name, size) sorted by name ascending, clicking section 0 turns it
    // descending, while clicking section 1 sorts by size and keeps the current direction.
    if (kind == m_sortKind)
        SetDescending(!m_descending);
    else
        SetSortColumn(kind);
}

void TCustomFileListView::ShowSortIndicator()
{
    // When the sort kind is not among the columns, no indicator shows.
    const int section = int(ColumnKinds().indexOf(m_sortKind));
    header()->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        header()->setSortIndicator(section, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TCustomFileListView::SetViewStyle(int style)
{
    // A style outside vsIcon..vsReport is ignored, and the current style stays.
    if (style < vsIcon || style > vsReport)
        return;
    m_viewStyle = style;
    ApplyViewStyle();
}

// Details show every column in the tree; the other styles show the names in the icon view:
// large icons in a grid, small icons in rows, the list in columns.
void TCustomFileListView::ApplyViewStyle()
{
    const bool report = m_viewStyle == vsReport;
    // Focus is noted before the views swap, so it can move to whichever view ends up shown.
    const bool hadFocus = hasFocus() || m_iconView->hasFocus();
    // Large icons only for the icon style; the small size serves the other three, and the tree
    // takes it too at the end.
    const int extent = style()->pixelMetric(m_viewStyle == vsIcon ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize);
    // Only a shown icon view holds the rows: hidden, it would lay out every row that arrives.
    if (report && m_iconView->model() == m_model) {
        m_iconView->setModel(nullptr);
    } else if (!report && m_iconView->model() != m_model) {
        m_iconView->setModel(m_model);
        // The icon view takes the tree's selection model so both show one selection. The selection
        // model that setModel made is deleted here, because setSelectionModel does not delete it.
        QItemSelectionModel *own = m_iconView->selectionModel();
        m_iconView->setSelectionModel(selectionModel());
        delete own;
    }
    if (!report) {
        // The name column, or column 0 when no column is of the name kind.
        m_iconView->setModelColumn(qMax(0, int(ColumnKinds().indexOf(ckName))));
        m_iconView->setViewMode(m_viewStyle == vsIcon ? QListView::IconMode : QListView::ListMode);
        // The view mode sets these too, so they follow it.
        m_iconView->setMovement(QListView::Static);
        m_iconView->setResizeMode(QListView::Adjust);
        m_iconView->setWrapping(true);
        m_iconView->setFlow(m_viewStyle == vsList ? QListView::TopToBottom : QListView::LeftToRight);
        m_iconView->setIconSize(QSize(extent, extent));
        m_iconView->setWordWrap(m_viewStyle == vsIcon);
        // Wide enough for a name of about fourteen characters under its icon.
        const int cell = qMax(extent * 3, fontMetrics().averageCharWidth() * 14);
        // The icon style gets a fixed grid: a width of cell, and a height of the icon plus two
        // text lines plus 8. Example: extent 32 and a character width of 7 give a width of max(96,
        // 98) = 98. The other styles clear the grid.
        m_iconView->setGridSize(m_viewStyle == vsIcon ? QSize(cell, extent + fontMetrics().height() * 2 + 8) : QSize());
        m_iconView->setSpacing(m_viewStyle == vsIcon ? 0 : 2);
        m_iconView->setGeometry(rect());
        // The icon view takes the tree's accessible name and is raised over the tree so it covers
        // it.
        m_iconView->setAccessibleName(accessibleName());
        m_iconView->raise();
    }
    m_iconView->setVisible(!report);
    // Through the focus proxy, giving this widget focus gives it to the icon view while that view
    // is shown.
    setFocusProxy(report ? nullptr : m_iconView);
    if (hadFocus)
        (report ? static_cast<QWidget *>(this) : m_iconView)->setFocus();
    setIconSize(QSize(extent, extent));
}

bool TCustomFileListView::IsFolder(int row) const
{
    const TScanItem *item = m_model->Item(row);
    // False for a row the model has no record for.
    return item && item->IsDir;
}

int TCustomFileListView::RowCount() const
{
    return m_model->rowCount();
}

const TScanItem *TCustomFileListView::Item(int row) const
{
    return m_model->Item(row);
}
