#pragma once
#include "settingsrecords.h"

#include <QtCore/QFile>
#include <QtCore/QString>

// The message log of a run: lines as the window's log pane shows them (kind prefix, one
// space, the text) behind the mark of where they come from ("[session]", "[worker N]",
// "[queue]"), appended to the --log file and, with -v, echoed on standard error.
class TCliLog {
public:
    TCliLog();
    // False when the file cannot be opened for appending.
    bool Open(const QString &fileName);
    bool Verbose = false;

    enum class TFrom { Session, Queue };

    void Info(const QString &text, TFrom from = TFrom::Session) { Line(Mark(from), m_display.LogInfoText, text); }
    void Error(const QString &text, TFrom from = TFrom::Session) { Line(Mark(from), m_display.LogErrorText, text); }
    void Command(const QString &text) { Line(Mark(TFrom::Session), m_display.LogCommandText, text); }
    void Response(const QString &text) { Line(Mark(TFrom::Session), m_display.LogResponseText, text); }
    // A command or reply line of the queue's worker `worker`.
    void Worker(int worker, bool command, const QString &text);
    // Someone reads the lines: worth handing the workers' lines over.
    bool Wanted() const { return Verbose || m_file.isOpen(); }
    bool Failed() const { return m_failed; }

private:
    static QString Mark(TFrom from);
    void Line(const QString &mark, const QString &prefix, const QString &text);

    TDisplaySettings m_display;
    QFile m_file;
    bool m_failed = false;
};
