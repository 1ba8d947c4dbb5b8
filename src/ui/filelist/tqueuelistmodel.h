#pragma once
#include "tthreadmanager.h"

#include <QtCore/QAbstractTableModel>

// The rows of one of the thread manager's item lists, following the manager's notices of
// every change. Two layouts: the queue itself (with direction, progress and speed) and the
// uploaded or downloaded list of completed transfers.
class TQueueListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Layout { QueueLayout, DoneLayout };
    enum QueueColumn { colLocal, colSize, colDirection, colProgress, colSpeed, colRemote, colHost, colStatus };
    enum DoneColumn { dcLocal, dcSize, dcRemote, dcHost, dcStatus };
    static constexpr int ProgressRole = Qt::UserRole + 1;  // the gauge's value, 0..100

    TQueueListModel(Layout layout, const TThreadManager &manager, TItemListKind list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Suggested widths of the columns (minimum, width), for the view.
    static QList<QPair<int, int>> ColumnWidths(Layout layout);

    static QString DirectionMark(const TItemInfo &item);
    static QString SizeText(const TItemInfo &item);

private:
    void ItemChanged(int row, TItemField field);

    Layout m_layout;
    const TItemList *m_items;  // null once the manager is gone
};
