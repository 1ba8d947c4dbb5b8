#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

struct TItemInfo;

// What a transfer command reports on standard output: a line per completed or skipped file
// and a summary, or with --json one JSON object per line and event (started, progress,
// completed, skipped, failed, deleted, created, planned, summary).
class TCliEvents {
public:
    explicit TCliEvents(bool json) : m_json(json) {}
    bool Json() const { return m_json; }

    void Started(const TItemInfo &item);
    void Progress(const TItemInfo &item);
    void Completed(const TItemInfo &item);
    void Skipped(const QString &file);
    void Failed(const TItemInfo &item, const QString &reason);
    // Mirror: a folder made, an entry deleted, or with --dry-run what would be done.
    // `side` is "local" or "remote".
    void Created(const char *side, const QString &path) { Changed("created", side, path); }
    void Deleted(const char *side, const QString &path) { Changed("deleted", side, path); }
    void Planned(const char *action, const QString &from, const QString &to = QString());

    struct TSummary {
        qsizetype Completed = 0, Skipped = 0, Failed = 0;
        qint64 Bytes = 0;
        double Seconds = 0;
        qsizetype Deleted = -1;  // mirror only
    };
    void Summary(const TSummary &s);

private:
    void Changed(const char *event, const char *side, const QString &path);
    void Write(const QByteArray &line);

    bool m_json;
};
