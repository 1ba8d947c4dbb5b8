/*
 * Maps one snapshot of window state to the enabled flag of each main-window action. Rules builds
 * the whole table at once. RuledActions takes only the names, evaluating the table against a
 * default state once and caching the result. EnabledActions keeps the names whose flag is set.
 * Because both read the same table, every name EnabledActions returns is also in RuledActions.
 */
#include "actionrules.h"

#include "queueitems.h"

#include <algorithm>

namespace {
bool AllOf(const QList<qint32> &states, std::initializer_list<qint32> allowed)
{
    // std::all_of is true for an empty list, so callers pair this with a non-empty check.
    return std::all_of(states.begin(), states.end(), [&allowed](qint32 s) {
        return std::find(allowed.begin(), allowed.end(), s) != allowed.end();
    });
}

// At least one row selected, and not just the parent entry.
bool ChoosesRows(const TActionState::TPaneSelection &s)
{
    return s.Count > 0 && !s.OnlyParent;
}

bool ChoosesOne(const TActionState::TPaneSelection &s)
{
    return s.Count == 1 && !s.OnlyParent;
}

bool ChoosesOneFile(const TActionState::TPaneSelection &s, bool editSessionOpen)
{
    return ChoosesOne(s) && !s.FirstIsDir && !editSessionOpen;
}

struct TRule {
    const char *name;
    bool enabled;
};

// Every ruled action with its rule applied to `s`.
QList<TRule> Rules(const TActionState &s)
{
    const bool connected = s.LoggedIn;
    const QList<qint32> &queued = s.SelectedQueueStates;
    const bool queueChosen = !queued.isEmpty();
    // E.g. states {qsDownloading, qsWaiting} make active true, transferring false and startable
    // false; a mix of new and downloading rows enables neither pause nor resume.
    const bool active = queueChosen && AllOf(queued, {qsDownloading, qsUploading, qsWaiting, qsRetryWait});
    const bool startable = queueChosen && AllOf(queued, {qsNew, qsStopped, qsError});
    const bool transferring = queueChosen && AllOf(queued, {qsDownloading, qsUploading});

    // Connecting starts only from idle or connected, and stop works only during a connection
    // attempt or its retry wait. Pane uploads need a shown remote listing, while acUpCopy and
    // acUpMove need only a login and any local row, the parent entry included. Clearing the queue
    // is refused while every selected item is transferring, but is allowed with no selection.
    return {
        {"acConnectTo", s.ConnState == csIdle || s.ConnState == csConnected},
        {"acDisconnect", connected},
        {"acStop", s.ConnState == csConnecting || s.ConnState == csWaitingRetry},
        {"acRefresh", true},
        {"acRemoteDownload", ChoosesRows(s.Remote) && s.RemotePaneEnabled},
        {"acRemoteAddQueue", ChoosesRows(s.Remote) && s.RemotePaneEnabled},
        {"acRemoteEdit", ChoosesOneFile(s.Remote, s.EditSessionOpen)},
        {"acRemoteRename", ChoosesOne(s.Remote)},
        {"acRemoteDelete", ChoosesRows(s.Remote)},
        {"acRemoteCreateDir", connected},
        {"acRemoteSetAttrib", ChoosesRows(s.Remote) && s.Remote.FirstHasAttributes},
        {"acRemoteRefresh", true},
        {"acRemoteSortName", true},
        {"acRemoteSortSize", true},
        {"acRemoteSortDate", true},
        {"acRemoteSortFlag", true},
        {"acLocalUpload", ChoosesRows(s.Local) && s.RemotePaneEnabled},
        {"acLocalAddQueue", ChoosesRows(s.Local) && s.RemotePaneEnabled},
        {"acLocalEdit", ChoosesOneFile(s.Local, s.EditSessionOpen)},
        {"acLocalRename", ChoosesOne(s.Local)},
        {"acLocalDelete", ChoosesRows(s.Local)},
        {"acLocalCreateDir", true},
        {"acLocalSortName", true},
        {"acLocalSortSize", true},
        {"acLocalSortDate", true},
        {"acUpCopy", connected && s.Local.Count > 0},
        {"acUpMove", connected && s.Local.Count > 0},
        {"acDownCopy", connected && ChoosesRows(s.Remote)},
        {"acDownMove", connected && ChoosesRows(s.Remote)},
        {"acSynchronize", connected},
        {"acSendCommand", connected},
        {"acQueueProcess", s.QueueRows > 0},
        {"acQueuePauseAll", s.QueueRows > 0},
        {"acQueueAbortAll", s.QueueRows > 0},
        {"acQueueClear", s.QueueRows > 0 && !transferring},
        {"acQueueRemove", queueChosen},
        {"acQueuePause", active},
        {"acQueueResume", startable},
        {"acQueueAbort", active},
    };
}
}  // namespace

const QStringList &RuledActions()
{
    // The names do not depend on the state, so a default state yields all of them; the
    // function-local static builds the list once, on the first call.
    static const QStringList names = [] {
        QStringList list;
        for (const TRule &rule : Rules(TActionState()))
            list << QLatin1String(rule.name);
        return list;
    }();
    return names;
}

QSet<QString> EnabledActions(const TActionState &state)
{
    QSet<QString> enabled;
    for (const TRule &rule : Rules(state))
        if (rule.enabled)
            enabled.insert(QLatin1String(rule.name));
    return enabled;
}
