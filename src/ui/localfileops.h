#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The local pane's file operations, without a window. Each says what went wrong in a text
// for the message log.

struct TDeleteOutcome {
    enum TKind { Trashed, Deleted, Kept, Failed } Kind = Failed;
    QString Path;
    QString Error;  // for Failed
};

// Moves each path to the desktop's trash; where no trash can take it and `askDeleteForGood`
// agrees (or is unset), deletes it for good (a folder with everything in it, links removed as
// links, never followed), else keeps it.
QList<TDeleteOutcome> DeleteLocal(const QStringList &paths,
                                  const std::function<bool(const QString &path)> &askDeleteForGood = {});

// The empty text when `name` can name an entry of a folder, else why not.
QString CheckEntryName(const QString &name);

// Renames `folder`/`oldName` to `folder`/`newName`, never over an existing entry.
bool RenameLocal(const QString &folder, const QString &oldName, const QString &newName, QString &error);
bool MakeLocalFolder(const QString &folder, const QString &name, QString &error);
