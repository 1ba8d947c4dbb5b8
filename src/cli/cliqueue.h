#pragma once
#include "clicommon.h"
#include "clievents.h"
#include "queueitems.h"

#include <vector>

// How a run of the queue ended.
struct TQueueResult {
    TCliEvents::TSummary Summary;
    int ExitCode = 0;
};

// Runs the items through a thread manager, as the window does, until the queue is idle;
// reports each file through `events` and each failure on standard error. The summary is
// left to the caller.
TQueueResult RunQueue(TCliRun &run, TCliEvents &events, const std::vector<TFtpInfo> &items, bool upload);

// A queue item for the server and the transfer options of this run.
TFtpInfo NewQueueItem(const TCliRun &run);
