#pragma once
#include "tftpmainthread.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The facts the main window's commands are enabled by, taken at one moment.
struct TActionState {
    // The selection of a file pane. "First" is the topmost selected row other than "..".
    struct TPaneSelection {
        int Count = 0;
        bool OnlyParent = false;          // the selection is ".." alone
        bool FirstIsDir = false;
        bool FirstHasAttributes = false;  // its permission text is not empty
    };
    TPaneSelection Remote, Local;
    bool RemotePaneEnabled = false;  // a listing has been shown since the connection was made
    TConnState ConnState = csIdle;
    bool LoggedIn = false;
    int QueueRows = 0;
    QList<qint32> SelectedQueueStates;  // the states of the selected queue items
    bool EditSessionOpen = false;
};

// Every action whose enabling the rules decide.
const QStringList &RuledActions();
// The ruled actions that are enabled in `state`.
QSet<QString> EnabledActions(const TActionState &state);
