/*
 * Shows the comparison rows. TSyncListModel maps each TSyncRow to four columns: local name,
 * transfer mark, remote name and status text. It reads names from the entry vectors passed to
 * SetRows, colours text by status bits and direction, and draws the mark icons itself.
 * TSyncListView is a read-only table over that model that selects whole rows and keeps fixed row
 * heights.
 */
#include "tsynclistview.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>

namespace {

const QColor kGreen(0, 128, 0), kBlue(0, 0, 255), kRed(255, 0, 0), kPurple(128, 0, 128), kNavy(0, 0, 128),
    kSilver(192, 192, 192);

QColor StatusColour(int status)
{
    // The first match wins. Status 0 or any skipped bit gives green, exactly ssMissing blue, size
    // and date both differing red, size alone purple, date alone red. Anything else gives an
    // invalid colour, which leaves the view's default. For example, ssMissing|ssSizeDiffers is not
    // blue and falls through to purple.
    if (status == 0 || (status & ssSkipped))
        return kGreen;
    if (status == ssMissing)
        return kBlue;
    if ((status & ssSizeDiffers) && (status & ssDateDiffers))
        return kRed;
    if (status & ssSizeDiffers)
        return kPurple;
    if (status & ssDateDiffers)
        return kRed;
    return {};
}

// An arrow from one pane's side to the other's, or a bar for "no transfer".
QIcon MarkImage(TSyncImage image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (image == siNoTransfer) {
        // Two grey horizontal lines, like an equals sign.
        p.setPen(QPen(QColor(128, 128, 128), 2));
        p.drawLine(QPointF(4, 6), QPointF(12, 6));
        p.drawLine(QPointF(4, 10), QPointF(12, 10));
        return QIcon(pixmap);
    }
    // Upload goes from the local (left) to the remote (right) column.
    const bool right = image == siUpload;
    QPainterPath arrow;
    // An arrow on the 16x16 pixmap: for upload the tip is at x 15 and the tail at x 1, mirrored
    // for download. The head spans y 2..14 and the shaft y 5.5..10.5.
    const qreal tip = right ? 15 : 1, back = 8, tail = right ? 1 : 15;
    arrow.moveTo(tip, 8);
    arrow.lineTo(back, 2);
    arrow.lineTo(back, 5.5);
    arrow.lineTo(tail, 5.5);
    arrow.lineTo(tail, 10.5);
    arrow.lineTo(back, 10.5);
    arrow.lineTo(back, 14);
    arrow.closeSubpath();
    p.fillPath(arrow, right ? QColor(0, 128, 0) : QColor(0, 0, 200));
    return QIcon(pixmap);
}

}  // namespace

QColor SyncTextColour(const TSyncRow &row, int column, TSyncMode mode)
{
    // The mark column's text keeps the default colour.
    if (column == scMark)
        return {};
    if (row.Status == 0)
        return kGreen;
    // An older source stays where it is: the whole row says so.
    if (row.Status & ssOlder)
        return kNavy;
    // The low two bits of Kind equal to 1 mark a local source; any other value is treated as a
    // remote source.
    const bool localSource = (row.Kind & 3) == 1;
    // In both directions, a skipped row with a remote source keeps the status colour in every
    // column, the target's included.
    if (mode == smBoth && !localSource && (row.Status & ssSkipped))
        return StatusColour(row.Status);
    // The target's name is greyed: the source's name and the information carry the colour.
    const int target = localSource ? scRemote : scLocal;
    return column == target ? kSilver : StatusColour(row.Status);
}

TSyncListModel::TSyncListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    QStyle *style = QApplication::style();
    // m_images is indexed by TSyncImage; the mark images are drawn once, here.
    m_images[siFolder] = style->standardIcon(QStyle::SP_DirIcon);
    m_images[siFile] = style->standardIcon(QStyle::SP_FileIcon);
    for (TSyncImage image : {siNoTransfer, siUpload, siDownload})
        m_images[image] = MarkImage(image);
}

void TSyncListModel::SetRows(std::vector<TSyncRow> rows, const std::vector<TSyncEntry> *local,
                             const std::vector<TSyncEntry> *remote, TSyncMode mode)
{
    beginResetModel();
    // The rows are moved in, but the entry vectors are kept only as pointers, so they must outlive
    // these rows.
    m_rows = std::move(rows);
    m_local = local;
    m_remote = remote;
    m_mode = mode;
    endResetModel();
}

int TSyncListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSyncListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

// A missing entry shows the source's name on both sides.
QString TSyncListModel::Name(const TSyncRow &row, bool local) const
{
    const bool localSource = (row.Kind & 3) == 1;
    const auto &sources = localSource ? *m_local : *m_remote;
    const auto &targets = localSource ? *m_remote : *m_local;
    // Target < 0 means there is no counterpart, so the source's name fills both columns; otherwise
    // each column shows its own side's entry.
    const bool source = local == localSource || row.Target < 0;
    // Entry names are held as UTF-8 bytes.
    return QString::fromUtf8(source ? sources[size_t(row.Source)].Name : targets[size_t(row.Target)].Name);
}

QVariant TSyncListModel::data(const QModelIndex &index, int role) const
{
    // Rows out of range answer empty.
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const TSyncRow &row = m_rows[size_t(index.row())];
    const int column = index.column();
    const bool localSource = (row.Kind & 3) == 1;
    switch (role) {
    case Qt::DisplayRole:
        if (column == scLocal || column == scRemote)
            return Name(row, column == scLocal);
        if (column == scInfo)
            return SyncStatusText(row, m_mode);
        return {};
    case Qt::DecorationRole:
        if (column == scMark)
            return m_images[row.Action];
        // The picture stands beside the source's name.
        if (column == (localSource ? scLocal : scRemote))
            return m_images[row.IsFile ? siFile : siFolder];
        return {};
    case Qt::ForegroundRole: {
        const QColor colour = SyncTextColour(row, column, m_mode);
        // An invalid colour returns no foreground, leaving the view's default.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return column == scMark ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TSyncListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case scLocal:
        return QStringLiteral("本地");
    case scRemote:
        return QStringLiteral("远程");
    case scInfo:
        return QStringLiteral("信息");
    // The mark column has an empty caption.
    default:
        return QString();
    }
}

TSyncListView::TSyncListView(QWidget *parent)
    : QTableView(parent)
    , m_model(new TSyncListModel(this))
{
    setModel(m_model);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    // Rows of one height: the list stays quick at tens of thousands of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is 6 pixels taller than the font's line height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->resizeSection(scLocal, 150);
    header->resizeSection(scMark, 30);
    // The mark column is fixed at 30 pixels; the last column stretches to fill the view's width.
    header->setSectionResizeMode(scMark, QHeaderView::Fixed);
    header->resizeSection(scRemote, 150);
    header->setStretchLastSection(true);
    // A selected row keeps the highlight colours only while the list has the focus.
    QPalette p = palette();
    // While the list lacks focus, the selection is shown in the active button colours.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Button));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::ButtonText));
    // Set without a colour group, so every group gets the active base and the background does not
    // change with focus.
    p.setColor(QPalette::Base, p.color(QPalette::Active, QPalette::Base));
    setPalette(p);
}
