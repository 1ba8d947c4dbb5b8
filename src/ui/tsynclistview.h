#pragma once
// The proposal list of the folder synchronisation window: one row per compared entry, the
// local name, the action mark, the remote name and what the comparison found, each text
// in the colour of what happens to it.
#include "foldercompare.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QTableView>

#include <vector>

// Columns of the list.
enum TSyncColumn { scLocal = 0, scMark = 1, scRemote = 2, scInfo = 3 };

// Image indexes of the list's pictures.
enum TSyncImage { siFolder = 0, siFile = 1, siNoTransfer = 2, siUpload = 3, siDownload = 4 };

// The text colour of a row's column; an invalid colour stands for the window text colour.
QColor SyncTextColour(const TSyncRow &row, int column, TSyncMode mode);

class TSyncListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TSyncListModel(QObject *parent = nullptr);

    // Shows `rows` of comparing `local` with `remote` in `mode`; the entries must outlive
    // the rows.
    void SetRows(std::vector<TSyncRow> rows, const std::vector<TSyncEntry> *local,
                 const std::vector<TSyncEntry> *remote, TSyncMode mode);
    const std::vector<TSyncRow> &Rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString Name(const TSyncRow &row, bool local) const;

    std::vector<TSyncRow> m_rows;
    const std::vector<TSyncEntry> *m_local = nullptr;
    const std::vector<TSyncEntry> *m_remote = nullptr;
    TSyncMode m_mode = smUpload;
    QIcon m_images[5];
};

// The list as the window shows it: report style with grid lines, whole rows selected,
// read-only, no sorting by header clicks.
class TSyncListView : public QTableView {
    Q_OBJECT

public:
    explicit TSyncListView(QWidget *parent = nullptr);
    TSyncListModel *SyncModel() const { return m_model; }

private:
    TSyncListModel *m_model;
};
