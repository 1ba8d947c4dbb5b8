#pragma once
#include <QtCore/QObject>

class QSocketNotifier;

// Ends the event loop on SIGTERM, SIGHUP and SIGINT, so that the end of the desktop session
// (or a kill) lets the window save its queue and close its log as a normal quit does.
class TQuitSignals : public QObject {
    Q_OBJECT

public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};
