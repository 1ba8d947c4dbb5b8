#pragma once
// Rows of a file pane by their names, for tests that drive the window's panes.
#include "tcustomfilelistview.h"
#include "tscanitem.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QStringList>

// The row showing `name`, or -1.
inline int RowNamed(const TCustomFileListView *view, const QString &name)
{
    for (int i = 0; i < view->RowCount(); ++i)
        if (view->Item(i)->Name == name)
            return i;
    return -1;
}

// Selects exactly the rows named.
inline void SelectNamed(TCustomFileListView *view, const QStringList &names)
{
    QItemSelectionModel *selection = view->selectionModel();
    selection->clearSelection();
    for (const QString &name : names)
        selection->select(view->model()->index(RowNamed(view, name), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
