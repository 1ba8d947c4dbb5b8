/*
 * Presents one of the thread manager's item lists as a table, in a nine-column queue layout or a
 * five-column done layout. The model keeps a pointer to the manager's list and reads it on every
 * call. The manager's signals, connected directly, open and close row insertions and removals
 * around its own change to the list. They also report changed fields, which become dataChanged on
 * one column. Display text is built per column from the item's transfer info, and static helpers
 * give the captions and column widths for either layout.
 */
#include "tqueuelistmodel.h"

#include "helpers.h"

#include <QtGui/QFontMetrics>

TQueueListModel::TQueueListModel(Layout layout, const TThreadManager &manager, TItemListKind list, QObject *parent)
    : QAbstractTableModel(parent), m_layout(layout), m_items(&manager.List(list))
{
    // A view may outlive the manager, as when both belong to one window.
    connect(&manager, &QObject::destroyed, this, [this] {
        // Resetting to a null list makes rowCount 0, so the views stop reading a list that no
        // longer exists.
        beginResetModel();
        m_items = nullptr;
        endResetModel();
    }, Qt::DirectConnection);
    // Direct connections: the rows must change while the manager changes its list.
    connect(&manager, &TThreadManager::RowAppending, this, [this, list](TItemListKind l, int row) {
        // Begin and end arrive as separate signals, and each begin must reach the views while the
        // list is still unchanged.
        if (l == list)
            beginInsertRows({}, row, row);
    }, Qt::DirectConnection);
    connect(&manager, &TThreadManager::RowAppended, this, [this, list](TItemListKind l) {
        if (l == list)
            endInsertRows();
    }, Qt::DirectConnection);
    connect(&manager, &TThreadManager::RowRemoving, this, [this, list](TItemListKind l, int row) {
        if (l == list)
            beginRemoveRows({}, row, row);
    }, Qt::DirectConnection);
    connect(&manager, &TThreadManager::RowRemoved, this, [this, list](TItemListKind l) {
        if (l == list)
            endRemoveRows();
    }, Qt::DirectConnection);
    connect(&manager, &TThreadManager::ItemChanged, this, [this, list](TItemListKind l, int row, TItemField field) {
        if (l == list)
            ItemChanged(row, field);
    }, Qt::DirectConnection);
}

int TQueueListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table, so a valid parent has no rows; once the manager is gone the table is empty.
    return parent.isValid() || !m_items ? 0 : int(m_items->size());
}

int TQueueListModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // These counts must stay equal to the sizes of Captions and ColumnWidths for the same layout.
    return m_layout == QueueLayout ? 9 : 5;
}

QString TQueueListModel::DirectionMark(const TItemInfo &item)
{
    // Example: a moved upload shows "---->>", and a copied download shows "<----".
    const bool move = HasItemFlag(item.ItemFlags, ikMove);
    if (item.FtpInfo.IsUpload)
        return move ? QStringLiteral("---->>") : QStringLiteral("---->");
    return move ? QStringLiteral("<<----") : QStringLiteral("<----");
}

QString TQueueListModel::SizeText(const TItemInfo &item)
{
    // An unknown size (-1) shows nothing, as its progress does.
    const qint64 size = item.FtpInfo.IsUpload ? item.FtpInfo.LocalSize : item.FtpInfo.RemoteSize;
    return size < 0 ? QString() : FormatSize(0, size);
}

QString TQueueListModel::StatusText(const TItemInfo &item)
{
    switch (item.Status) {
    case TItemStatus::None: return {};
    case TItemStatus::Waiting: return QStringLiteral("正在等待..");
    case TItemStatus::Downloading: return QStringLiteral("正在下载...");
    case TItemStatus::Uploading: return QStringLiteral("正在上传...");
    case TItemStatus::Searching: return QStringLiteral("正在查找目录...");
    case TItemStatus::Paused: return QStringLiteral("已暂停.");
    case TItemStatus::Interrupted: return QStringLiteral("错误: 已中断。");
    case TItemStatus::Failed:
        // Failed shows the last error after the prefix when there is one.
        return item.LastError.isEmpty() ? QStringLiteral("错误。") : QStringLiteral("错误: ") + item.LastError;
    case TItemStatus::RetryWaiting: return QStringLiteral("错误 - 正在等待重试...");
    case TItemStatus::RetryCountdown: return QStringLiteral("错误 - 正在等待重试... (%1)").arg(item.RetryWait);
    case TItemStatus::StoppedEarlier: return QStringLiteral("已停止。");
    case TItemStatus::Done:
        // The done pages tell which files the server's digest confirmed.
        return item.Verified.isEmpty() ? QStringLiteral("完成.") : QStringLiteral("完成, 已校验 (%1).").arg(item.Verified);
    }
    // Reached only by a status value outside the cases above.
    return {};
}

QString TQueueListModel::TimeLeftText(const TItemInfo &item)
{
    const TFtpInfo &f = item.FtpInfo;
    const qint64 size = f.IsUpload ? f.LocalSize : f.RemoteSize;
    // No time shows for an unknown speed or size, or for progress outside 0..99.
    if (item.Speed <= 0 || size <= 0 || item.Progress < 0 || item.Progress >= 100)
        return {};
    // The rest in whole percent: the display needs no more than that.
    const qint64 seconds = qint64(double(size) * (100 - item.Progress) / 100.0 / item.Speed);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QVariant TQueueListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also rejects rows at or past rowCount, which is 0 once the manager is gone, so a
    // null m_items is never read here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TItemInfo &item = *(*m_items)[size_t(index.row())];
    const TFtpInfo &f = item.FtpInfo;
    if (role == ProgressRole)
        return qBound(0, item.Progress, 100);
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        if (m_layout == QueueLayout) {
            // In the queue layout numbers sit right and the direction mark is centred; everything
            // else sits left.
            if (c == colSize || c == colSpeed || c == colTimeLeft)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (c == colDirection)
                return int(Qt::AlignCenter);
        } else if (c == dcSize) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    // The remote text is built once and serves both layouts.
    const QString remote = f.RemoteText();
    if (m_layout == DoneLayout) {
        switch (index.column()) {
        case dcLocal: return f.LocalFile;
        case dcSize: return SizeText(item);
        case dcRemote: return remote;
        // The done layout's host has no user name; the queue layout's host does.
        case dcHost: return f.Host + QLatin1Char(':') + f.Port;
        case dcStatus: return StatusText(item);
        }
        return {};
    }
    switch (index.column()) {
    case colLocal: return f.LocalFile;
    case colSize: return SizeText(item);
    case colDirection: return DirectionMark(item);
    case colProgress:
        // An unknown size gives no percentage.
        if ((f.IsUpload ? f.LocalSize : f.RemoteSize) <= 0)
            return QString();
        return QString::number(qBound(0, item.Progress, 100)) + QLatin1Char('%');
    // Two decimals of the speed divided by 1024: 2560 shows as "2.50", and a negative speed shows
    // nothing.
    case colSpeed: return item.Speed < 0 ? QString() : QString::asprintf("%0.2f", item.Speed / 1024.0);
    case colTimeLeft: return TimeLeftText(item);
    case colRemote: return remote;
    case colHost: return f.UserName + QLatin1Char('@') + f.Host + QLatin1Char(':') + f.Port;
    case colStatus: return StatusText(item);
    }
    return {};
}

QVariant TQueueListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // columnCount() with no parent gives the layout's count, so at() stays within Captions.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return Captions(m_layout).at(section);
}

const QStringList &TQueueListModel::Captions(Layout layout)
{
    static const QStringList queue = {
        QStringLiteral("本地文件名"), QStringLiteral("大小"), QStringLiteral("方向"), QStringLiteral("进度"),
        QStringLiteral("KB/s"), QStringLiteral("剩余时间"), QStringLiteral("远程文件名"), QStringLiteral("主机"),
        QStringLiteral("状态")};
    static const QStringList done = {QStringLiteral("本地文件名"), QStringLiteral("大小"),
                                     QStringLiteral("远程文件名"), QStringLiteral("主机"),
                                     QStringLiteral("状态")};
    return layout == QueueLayout ? queue : done;
}

QList<QPair<int, int>> TQueueListModel::ColumnWidths(Layout layout)
{
    // The second value of each pair is the width FittingWidths starts from.
    if (layout == QueueLayout)
        return {{80, 200}, {20, 80}, {20, 60}, {40, 80}, {20, 50}, {20, 70}, {80, 200}, {40, 100}, {40, 100}};
    return {{80, 200}, {20, 80}, {80, 200}, {40, 100}, {40, 100}};
}

QList<int> TQueueListModel::FittingWidths(Layout layout, const QFontMetrics &metrics)
{
    // The widest texts a column usually holds, beside its caption.
    static const QStringList queueSamples = {{}, QStringLiteral("999,999,999,999"), QStringLiteral("<<----"),
                                             QStringLiteral("100%"), QStringLiteral("99999.99"),
                                             QStringLiteral("99:59:59"), {}, {}, QStringLiteral("等待重试...")};
    static const QStringList doneSamples = {{}, QStringLiteral("999,999,999,999"), {}, {}, QStringLiteral("完成.")};
    const QStringList &samples = layout == QueueLayout ? queueSamples : doneSamples;
    const QStringList &captions = Captions(layout);
    const QList<QPair<int, int>> widths = ColumnWidths(layout);
    QList<int> fitting;
    // Example: a character width of 7 gives 2 * 7 + 12 = 26.
    const int padding = 2 * metrics.averageCharWidth() + 12;  // cell margins and the sort mark
    for (int c = 0; c < widths.size(); ++c) {
        const int caption = metrics.horizontalAdvance(captions.at(c));
        const int sample = metrics.horizontalAdvance(samples.value(c));
        // Each column keeps its listed width unless its caption or sample plus padding is wider.
        // Example: a 70-pixel sample plus 26 gives 96, which beats 80.
        fitting << qMax(widths[c].second, qMax(caption, sample) + padding);
    }
    return fitting;
}

void TQueueListModel::ItemChanged(int row, TItemField field)
{
    // Status is the default column. Size maps in both layouts, but progress and speed only in the
    // queue layout, so in the done layout those fields refresh the status column.
    int column = m_layout == QueueLayout ? int(colStatus) : int(dcStatus);
    if (field == TItemField::Size)
        column = m_layout == QueueLayout ? int(colSize) : int(dcSize);
    else if (field == TItemField::Progress && m_layout == QueueLayout)
        column = colProgress;
    else if (field == TItemField::Speed && m_layout == QueueLayout)
        column = colSpeed;
    const QModelIndex i = index(row, column);
    // The time left follows the speed.
    emit dataChanged(i, column == colSpeed ? index(row, colTimeLeft) : i);
}
