#pragma once
// What a run of the built tarnel-cli printed, and how it ended.
#include <QtCore/QByteArray>
#include <QtCore/QProcess>

struct TRun {
    int ExitCode = -1;  // -1: did not start, crashed or hung
    QByteArray Out;
    QByteArray Err;
};

// Feeds `input` to a started process, closes its input and waits for its end; one still
// running after `timeoutMs` is killed.
inline TRun Collect(QProcess &p, int timeoutMs, const QByteArray &input = QByteArray())
{
    TRun run;
    if (!p.waitForStarted(10000))
        return run;
    p.write(input);
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    run.ExitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();  // kept for the failure message of a crash or hang
    if (run.ExitCode == -1)
        qWarning("tarnel-cli %s:\n%s", ended ? "crashed" : "hung", run.Err.constData());
    return run;
}
