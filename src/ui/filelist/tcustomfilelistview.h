#pragma once
#include "tfilelistmodel.h"
#include "tscanitem.h"

#include <QtCore/QPoint>
#include <QtWidgets/QTreeView>

#include <functional>

class QListView;
class QMimeData;

class TCustomScanThread;

// A pane's list: one row record per row, filled by a scanner thread in the order it sorted
// them. Sorting is by a column kind and a direction; a change of either scans again.
class TCustomFileListView : public QTreeView {
    Q_OBJECT

public:
    // The list control's view styles.
    enum { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

    explicit TCustomFileListView(QWidget *parent = nullptr);
    ~TCustomFileListView() override;

    void ClearColumns();
    void AddColumn(int kind, int width);
    void BuildColumns();  // makes the header from the column list, then scans again
    QList<int> ColumnKinds() const;

    void SetSortColumn(int kind);
    void SetDescending(bool on);
    int SortColumn() const { return m_sortKind; }
    bool Descending() const { return m_descending; }
    // The owner's header-click rule: the current sort column toggles the direction, another
    // column becomes the sort column and keeps the direction.
    void ColumnClick(int section);

    int ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(int style);
    // Shows the rows in the icon and list styles, over the details: the same rows, the same
    // selection. Hidden in the details style.
    QListView *IconView() const { return m_iconView; }

    bool IsFolder(int row) const;
    int RowCount() const;
    const TScanItem *Item(int row) const;  // the row record, or null
    // A scan was asked for and has not ended: the rows may not yet be those of the path.
    bool ScanPending() const { return m_listed != m_request; }
    TFileListModel *FileModel() const { return m_model; }
    QChar Delimiter() const { return QLatin1Char('/'); }

    virtual void Rescan() {}
    // What a double click on the row does: a folder (or "..") opens, a file is announced.
    void ActivateRow(int row);
    // The row named ".." or -1.
    int ParentRow() const;

    // The data of a drag of the selected rows, made by the owner; no data, no drag.
    std::function<QMimeData *()> OnStartDrag;
    // A drag starts once the mouse, held down, has moved this far from where it was pressed.
    static bool DragDistanceReached(const QPoint &pressed, const QPoint &now);

signals:
    void OnDirListed(TCustomFileListView *view);
    void OnPathChange(TCustomFileListView *view, const QString &path);
    void OnFileActivated(TCustomFileListView *view, int row);

protected:
    TCustomFileListView(bool remote, QWidget *parent);
    // Connects the scanner's hand-over; the subclass owns the scanner and stops it first.
    void AttachScanner(TCustomScanThread *scanner);
    // Asks the scanner for `path` with the current sort; what an older request still sends
    // is dropped.
    void RequestScan(const QString &path);
    // Forgets the rows and whatever a running pass would still send.
    void DropRows();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Drags start by the pane's own distance rule, in mouseMoveEvent.
    void startDrag(Qt::DropActions) override {}
    virtual void FolderActivated(int row) { Q_UNUSED(row); }
    virtual void ListErrors(const QList<QByteArray> &lines) { Q_UNUSED(lines); }

    QString m_path;
    bool m_remote = false;

private:
    // The mouse rules both views share: a drag with either button, the right press's menu on
    // release. MoveForDrag and HoldMenu return true when they took the event.
    void PressForDrag(QMouseEvent *event);
    bool MoveForDrag(QMouseEvent *event);
    void ReleaseForMenu(QMouseEvent *event, QWidget *viewport);
    bool HoldMenu(QEvent *event);
    void BuildIconView();
    void StartRowDrag();
    void ApplyViewStyle();
    void ShowSortIndicator();

    TFileListModel *m_model;
    TCustomScanThread *m_scanner = nullptr;
    quint64 m_request = 0;
    quint64 m_listed = 0;  // the last request whose scan ended
    int m_sortKind = 0;
    bool m_descending = false;
    int m_viewStyle = vsReport;
    QList<QPair<int, int>> m_columns;  // kind, width
    QPoint m_pressedAt;
    bool m_buttonDown = false;
    bool m_menuHeld = false;  // a right press asked for the pop-up menu; it shows on release
    QListView *m_iconView = nullptr;
};
