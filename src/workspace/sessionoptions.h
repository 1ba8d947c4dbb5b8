#pragma once

class TFtpMainThread;
struct TOptions;
struct TConnectLimits;

// The options' part of the browsing session's settings, the same in both programs: the LIST
// extras, NOOP as the keep-alive command, and the log-in's limits (the site's own or the
// options', see ConnectLimits). Passive mode and the keep-alive's interval are each program's.
void UseSessionOptions(TFtpMainThread &session, const TOptions &options, const TConnectLimits &limits);
