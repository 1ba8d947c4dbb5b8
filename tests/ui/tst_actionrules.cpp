// The enabling rules of the main window's commands: every combination of the remote and
// local selections, the connection, the queue and an open edit session. Each state lists the
// commands it rules out on its own; a command is enabled exactly when no state rules it out.
#include "actionrules.h"
#include "queueitems.h"

#include <QtTest/QTest>

#include <functional>

namespace {
using Selection = TActionState::TPaneSelection;

// One state along one axis: its name goes into the failure message, apply writes only that axis's
// fields of a TActionState, and rulesOut lists the commands this state disables by itself,
// whatever the other axes hold.
struct TCase {
    const char *name;
    std::function<void(TActionState &)> apply;
    QStringList rulesOut;
};

// Splits on single spaces and drops the empty parts, so the command tables can be written as one
// long literal broken across source lines; "a  b" gives just "a" and "b".
QStringList Words(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// The flags are positional: count, onlyParent, firstIsDir, firstHasAttributes, so Rows(1, false,
// true, true) is one folder whose permissions are known.
Selection Rows(int count, bool onlyParent, bool firstIsDir, bool firstHasAttributes)
{
    Selection s;
    s.Count = count;
    s.OnlyParent = onlyParent;
    s.FirstIsDir = firstIsDir;
    s.FirstHasAttributes = firstHasAttributes;
    return s;
}

// These groups overlap: acDownCopy and acDownMove sit both here and in kConnected, so an empty
// remote selection or a missing connection each rules them out alone. The same holds for
// kPaneShown against the row groups.
const char *const kRemoteRows = "acRemoteDownload acRemoteAddQueue acRemoteDelete acRemoteRename acRemoteSetAttrib "
                                "acRemoteEdit acDownCopy acDownMove";
const char *const kLocalRows = "acLocalUpload acLocalAddQueue acLocalDelete acLocalRename acLocalEdit";
const char *const kConnected = "acRemoteCreateDir acSynchronize acSendCommand acDisconnect acUpCopy acUpMove "
                               "acDownCopy acDownMove";
const char *const kPaneShown = "acRemoteDownload acRemoteAddQueue acLocalUpload acLocalAddQueue";
const char *const kQueueRows = "acQueueProcess acQueuePauseAll acQueueAbortAll acQueueClear";
const char *const kQueueChosen = "acQueueRemove acQueuePause acQueueResume acQueueAbort";

// The outer lambda copies the selection into the inner one, which must outlive this call because
// it runs later inside everyCombination.
QList<TCase> RemoteCases()
{
    auto set = [](Selection s) { return [s](TActionState &st) { st.Remote = s; }; };
    // Permissions matter only to acRemoteSetAttrib: a file whose FirstHasAttributes is false still
    // allows download, edit, rename and the rest.
    return {
        {"remote: nothing", set(Rows(0, false, false, false)), Words(kRemoteRows)},
        {"remote: '..' alone", set(Rows(1, true, false, false)), Words(kRemoteRows)},
        {"remote: one file", set(Rows(1, false, false, true)), {}},
        {"remote: one folder", set(Rows(1, false, true, true)), Words("acRemoteEdit")},
        {"remote: '..' and a file", set(Rows(2, false, false, true)), Words("acRemoteRename acRemoteEdit")},
        {"remote: a file without permissions", set(Rows(1, false, false, false)), Words("acRemoteSetAttrib")},
    };
}

// Unlike the remote cases, an empty local selection also rules out acUpCopy and acUpMove, while
// '..' alone does not.
QList<TCase> LocalCases()
{
    auto set = [](Selection s) { return [s](TActionState &st) { st.Local = s; }; };
    return {
        {"local: nothing", set(Rows(0, false, false, false)), Words(kLocalRows) + Words("acUpCopy acUpMove")},
        {"local: '..' alone", set(Rows(1, true, false, false)), Words(kLocalRows)},
        {"local: one file", set(Rows(1, false, false, false)), {}},
        {"local: one folder", set(Rows(1, false, true, false)), Words("acLocalEdit")},
        {"local: two files", set(Rows(2, false, false, false)), Words("acLocalRename acLocalEdit")},
    };
}

// Each connection case sets ConnState, LoggedIn and RemotePaneEnabled together, because they are
// tested as one state and not as free combinations.
QList<TCase> ConnectionCases()
{
    auto set = [](TConnState state, bool loggedIn, bool paneShown) {
        return [=](TActionState &st) {
            st.ConnState = state;
            st.LoggedIn = loggedIn;
            st.RemotePaneEnabled = paneShown;
        };
    };
    // Only "listing shown" leaves the kPaneShown commands enabled. Every state that is not logged
    // in rules out all of kConnected, and each state also rules out either acStop or acConnectTo,
    // except disconnecting, which rules out both.
    return {
        {"idle", set(csIdle, false, false), Words(kConnected) + Words(kPaneShown) + Words("acStop")},
        {"connecting", set(csConnecting, false, false), Words(kConnected) + Words(kPaneShown) + Words("acConnectTo")},
        {"waiting to retry", set(csWaitingRetry, false, false),
         Words(kConnected) + Words(kPaneShown) + Words("acConnectTo")},
        {"logged in, no listing yet", set(csConnected, true, false), Words(kPaneShown) + Words("acStop")},
        {"listing shown", set(csConnected, true, true), Words("acStop")},
        {"disconnecting", set(csDisconnecting, false, false),
         Words(kConnected) + Words(kPaneShown) + Words("acConnectTo acStop")},
    };
}

QList<TCase> QueueCases()
{
    // rows is the queue's total length and selected holds the states of the chosen rows;
    // whole-queue commands depend on the first, per-item commands on the second.
    auto set = [](int rows, QList<qint32> selected) {
        return [=](TActionState &st) {
            st.QueueRows = rows;
            st.SelectedQueueStates = selected;
        };
    };
    // With three rows and nothing chosen, the whole-queue commands stay enabled and only the
    // per-item commands drop.
    return {
        {"queue: empty", set(0, {}), Words(kQueueRows) + Words(kQueueChosen)},
        {"queue: nothing selected", set(3, {}), Words(kQueueChosen)},
        {"queue: one downloading", set(3, {qsDownloading}), Words("acQueueClear acQueueResume")},
        {"queue: uploading and downloading", set(3, {qsUploading, qsDownloading}),
         Words("acQueueClear acQueueResume")},
        {"queue: waiting and retry wait", set(3, {qsWaiting, qsRetryWait}), Words("acQueueResume")},
        {"queue: downloading and new", set(3, {qsDownloading, qsNew}),
         Words("acQueuePause acQueueAbort acQueueResume")},
        {"queue: new, stopped, error", set(3, {qsNew, qsStopped, qsError}), Words("acQueuePause acQueueAbort")},
        {"queue: searching", set(3, {qsSearching}), Words("acQueuePause acQueueAbort acQueueResume")},
    };
}

// An open edit session disables both edit commands even when a single file is chosen on each side.
QList<TCase> EditCases()
{
    return {
        {"no edit session", [](TActionState &st) { st.EditSessionOpen = false; }, {}},
        {"edit session open", [](TActionState &st) { st.EditSessionOpen = true; },
         Words("acRemoteEdit acLocalEdit")},
    };
}
}  // namespace

class TstActionRules : public QObject {
    Q_OBJECT

private slots:
    // The rules cover the commands of the remote, local, transfer and queue tables.
    void everyCommandIsRuled()
    {
        // Both lists are sorted before comparing, so the order of RuledActions is free, but a
        // duplicate or missing name still fails.
        const QStringList expected = Words(
            "acConnectTo acDisconnect acStop acRefresh acRemoteDownload acRemoteAddQueue acRemoteEdit "
            "acRemoteRename acRemoteDelete acRemoteCreateDir acRemoteSetAttrib acRemoteRefresh acRemoteSortName "
            "acRemoteSortSize acRemoteSortDate acRemoteSortFlag acLocalUpload acLocalAddQueue acLocalEdit "
            "acLocalRename acLocalDelete acLocalCreateDir acLocalSortName acLocalSortSize acLocalSortDate acUpCopy "
            "acUpMove acDownCopy acDownMove acSynchronize acSendCommand acQueueProcess acQueuePauseAll "
            "acQueueAbortAll acQueueClear acQueueRemove acQueuePause acQueueResume acQueueAbort");
        QStringList ruled = RuledActions();
        ruled.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(ruled, sorted);
    }

    void everyCombination()
    {
        int combinations = 0;
        for (const TCase &remote : RemoteCases())
            for (const TCase &local : LocalCases())
                for (const TCase &connection : ConnectionCases())
                    for (const TCase &queue : QueueCases())
                        for (const TCase &edit : EditCases()) {
                            TActionState state;
                            // Start with every ruled command enabled and let each axis remove what
                            // it rules out. The expected set is therefore the complement of the
                            // union of all rulesOut lists; a name removed twice, as the
                            // overlapping groups cause, changes nothing.
                            QSet<QString> expected(RuledActions().begin(), RuledActions().end());
                            // The five cases write disjoint fields of state, so the order of
                            // applying them does not change the result.
                            for (const TCase *c : {&remote, &local, &connection, &queue, &edit}) {
                                c->apply(state);
                                for (const QString &name : c->rulesOut)
                                    expected.remove(name);
                            }
                            const QSet<QString> enabled = EnabledActions(state);
                            if (enabled != expected) {
                                const QString where = QStringList{QLatin1String(remote.name), QLatin1String(local.name),
                                                                  QLatin1String(connection.name),
                                                                  QLatin1String(queue.name), QLatin1String(edit.name)}
                                                          .join(QStringLiteral(" / "));
                                // extra lists commands the rules enable that should be off,
                                // missing lists the reverse; both go into the message.
                                QStringList extra = (enabled - expected).values(), missing = (expected - enabled).values();
                                // QFAIL ends the test at the first mismatching combination, naming
                                // all five case names.
                                QFAIL(qPrintable(QStringLiteral("%1: enabled too %2, missing %3")
                                                     .arg(where, extra.join(u' '), missing.join(u' '))));
                            }
                            ++combinations;
                        }
        // 6 remote × 5 local × 6 connection × 8 queue × 2 edit cases = 2880 combinations. Adding a
        // case to any list needs this product updated.
        QCOMPARE(combinations, 6 * 5 * 6 * 8 * 2);
    }
};

QTEST_MAIN(TstActionRules)
#include "tst_actionrules.moc"
