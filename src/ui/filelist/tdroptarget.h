#pragma once
#include <QtCore/QObject>

#include <functional>

class QAbstractItemView;
class QMimeData;

// Takes drops on a list for its owner, who says which data the list takes and what a drop
// does. While a drag passes over the list the row under the mouse shows selected, and gets
// its own selection state back when the mouse moves on. Data dragged out of the list itself
// is never taken. Only copying is offered.
class TDropTarget : public QObject {
    Q_OBJECT

public:
    explicit TDropTarget(QAbstractItemView *view);

    std::function<bool(const QMimeData &)> Accepts;
    std::function<void(const QMimeData &)> OnDrop;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Highlight(int row);

    QAbstractItemView *m_view;
    QObject *m_viewport;
    int m_row = -1;             // the row shown selected for the drag, -1 for none
    bool m_wasSelected = false;  // and its state before
};
