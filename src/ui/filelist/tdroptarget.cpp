/*
 * Filters drag events on a view's viewport and settles them itself, never passing them on to the
 * view. A drag is taken only when it comes from outside this view, carries data and passes the
 * owner's Accepts. While it is over the view, Highlight selects the row under the mouse, and a
 * drop then calls OnDrop. Highlight gives a row back its own selection state when the mouse leaves
 * it.
 */
#include "tdroptarget.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QDropEvent>
#include <QtWidgets/QAbstractItemView>

// The view becomes this object's parent, so the two go together.
TDropTarget::TDropTarget(QAbstractItemView *view) : QObject(view), m_view(view), m_viewport(view->viewport())
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    m_viewport->installEventFilter(this);
}

bool TDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the pointer kept: the view may be part-destroyed when its viewport's last
    // events arrive.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // The viewport counts as the view: a drag may name either one as its source.
        const bool own = drag->source() == m_view || drag->source() == m_viewport;
        if (own || !drag->mimeData() || !Accepts || !Accepts(*drag->mimeData())) {
            Highlight(-1);
            drag->ignore();
            return true;
        }
        // Over empty space indexAt gives row -1, and then no row is highlighted.
        Highlight(m_view->indexAt(drag->position().toPoint()).row());
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        Highlight(-1);
        event->accept();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // The highlight is cleared before OnDrop runs, so the owner sees the selection as it was
        // before the drag.
        Highlight(-1);
        const bool own = drop->source() == m_view || drop->source() == m_viewport;
        if (own || !drop->mimeData() || !Accepts || !Accepts(*drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (OnDrop)
            OnDrop(*drop->mimeData());
        return true;
    }
    default:
        return false;
    }
}

void TDropTarget::Highlight(int row)
{
    if (row == m_row)
        return;
    QItemSelectionModel *selection = m_view->selectionModel();
    QAbstractItemModel *model = m_view->model();
    if (!selection || !model)
        return;
    // The previous row is unselected only if the drag selected it, and only if that row still
    // exists.
    if (m_row >= 0 && m_row < model->rowCount() && !m_wasSelected)
        selection->select(model->index(m_row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    m_row = row;
    if (row < 0)
        return;
    const QModelIndex index = model->index(row, 0);
    // The state is noted before selecting, so the row's own selection can be given back later.
    m_wasSelected = selection->isSelected(index);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
