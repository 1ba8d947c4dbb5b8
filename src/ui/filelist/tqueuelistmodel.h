#pragma once
#include "tthreadmanager.h"

#include <QtCore/QAbstractTableModel>

class QFontMetrics;

// The rows of one of the thread manager's item lists, following the manager's notices of
// every change. Two layouts: the queue itself (with direction, progress, speed and time left) and the
// uploaded or downloaded list of completed transfers.
class TQueueListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Layout { QueueLayout, DoneLayout };
    enum QueueColumn { colLocal, colSize, colDirection, colProgress, colSpeed, colTimeLeft, colRemote, colHost, colStatus };
    enum DoneColumn { dcLocal, dcSize, dcRemote, dcHost, dcStatus };
    static constexpr int ProgressRole = Qt::UserRole + 1;  // the gauge's value, 0..100

    TQueueListModel(Layout layout, const TThreadManager &manager, TItemListKind list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Suggested widths of the columns (minimum, width), for the view.
    static QList<QPair<int, int>> ColumnWidths(Layout layout);
    // Widths at which the captions and the widest usual texts of the columns show in full.
    static QList<int> FittingWidths(Layout layout, const QFontMetrics &metrics);

    static const QStringList &Captions(Layout layout);
    static QString DirectionMark(const TItemInfo &item);
    static QString SizeText(const TItemInfo &item);
    static QString StatusText(const TItemInfo &item);
    // The rest of a running transfer at its speed so far, as h:mm:ss; empty when unknown.
    static QString TimeLeftText(const TItemInfo &item);

private:
    void ItemChanged(int row, TItemField field);

    Layout m_layout;
    const TItemList *m_items;  // null once the manager is gone
};
