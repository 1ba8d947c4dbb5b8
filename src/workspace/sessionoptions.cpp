/*
 * Copies the options and limits into the session's settings; NOOP is used only when UseNOOPCommand
 * is exactly 1, and the timeout goes in as milliseconds.
 */
#include "sessionoptions.h"

#include "settingsrecords.h"
#include "sitetypes.h"
#include "tftpmainthread.h"

void UseSessionOptions(TFtpMainThread &session, const TOptions &options, const TConnectLimits &limits)
{
    TSessionSettings &s = session.Settings;
    s.ListExtraCmd = options.ListExtraCmd.toUtf8();
    s.UseNoop = options.UseNOOPCommand == 1;
    s.NumRetry = limits.Retries;
    s.RetryDelay = limits.DelaySeconds;
    session.SetWaitTimeoutMs(limits.TimeoutSeconds * 1000);
}
