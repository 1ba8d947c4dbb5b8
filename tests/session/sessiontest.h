/*
 * Shared helpers for session tests that run against the scripted fake server. TSessionLog turns
 * each notification of a TFtpMainThread into one line of text, in arrival order, so a test can
 * wait for lines and compare them. Idle ticks and command completions are kept in their own lists.
 * AimAt points a session at the fake server, and ScriptLogIn loads the server with replies for a
 * log-in and an empty first listing. ListedNames reads back what the session parsed, and
 * CommandsFrom reads back what the server received. Tests attach the log and script the server
 * before Connect, so the log-in's notifications and replies are covered.
 */
#pragma once
#include "tfakeftpserver.h"
#include "tftpcli.h"
#include "tftpmainthread.h"

#include <QtCore/QStringList>

// Every notification of a session as one line of text, in the order it came.
struct TSessionLog {
    // One entry per notification, prefixed by its kind ("cmd:", "resp:", "ERR:", "error:", "info:"
    // and so on); tests clear it before an action to watch only what follows.
    QStringList Lines;
    // Idle-time values go here rather than into Lines, so ticks never sit between the lines a test
    // compares.
    QList<int> IdleTimes;
    QStringList Done;  // every completion: "command:code:failed"
    // Setting SESSION_LOG in the environment prints every line when the log is destroyed, which
    // shows the whole exchange of a failing test.
    ~TSessionLog()
    {
        if (qEnvironmentVariableIsSet("SESSION_LOG"))
            qDebug().noquote() << Lines.join(QLatin1Char('\n'));
    }

    // Call this before the session connects, so that connecting and the log-in are recorded. An
    // error-flagged response gets "ERR:" instead of "resp:". An error notification carries its
    // code after the text, as in "error:530 not logged in:30530".
    void Attach(TFtpMainThread &s)
    {
        QObject::connect(&s, &TFtpMainThread::OnCommand,
                         [this](TFtpMainThread *, const QString &t) { Lines << QStringLiteral("cmd:") + t; });
        QObject::connect(&s, &TFtpMainThread::OnResponse, [this](TFtpMainThread *, const QString &t, bool err) {
            Lines << (err ? QStringLiteral("ERR:") : QStringLiteral("resp:")) + t;
        });
        QObject::connect(&s, &TFtpMainThread::OnInfo,
                         [this](TFtpMainThread *, const QString &t) { Lines << QStringLiteral("info:") + t; });
        QObject::connect(&s, &TFtpMainThread::OnError, [this](TFtpMainThread *, const QString &t, int code) {
            Lines << QStringLiteral("error:%1:%2").arg(t).arg(code);
        });
        QObject::connect(&s, &TFtpMainThread::OnConnecting,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("connecting"); });
        QObject::connect(&s, &TFtpMainThread::OnConnected,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("connected"); });
        QObject::connect(&s, &TFtpMainThread::OnDisconnected,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("disconnected"); });
        QObject::connect(&s, &TFtpMainThread::OnReady, [this](TFtpMainThread *) { Lines << QStringLiteral("ready"); });
        QObject::connect(&s, &TFtpMainThread::OnListReceived,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("list"); });
        QObject::connect(&s, &TFtpMainThread::OnIdleTime, [this](TFtpMainThread *, int n) { IdleTimes << n; });
        QObject::connect(&s, &TFtpMainThread::OnDirCreated, [this](TFtpMainThread *, const QByteArray &p) {
            Lines << QStringLiteral("created:") + QString::fromUtf8(p);
        });
        QObject::connect(&s, &TFtpMainThread::OnTreeSelect, [this](TFtpMainThread *, const QByteArray &p) {
            Lines << QStringLiteral("treeselect:") + QString::fromUtf8(p);
        });
        QObject::connect(&s, &TFtpMainThread::OnEditDownloaded,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("downloaded"); });
        QObject::connect(&s, &TFtpMainThread::OnEditUploaded,
                         [this](TFtpMainThread *) { Lines << QStringLiteral("uploaded"); });
        QObject::connect(&s, &TFtpMainThread::OnCommandDone,
                         [this](TFtpMainThread *, TFtpCommand command, int code, int error) {
            // The last field is 1 for any nonzero error and 0 otherwise, so a completion with code
            // 226 and no error reads "<command>:226:0".
            Done << QStringLiteral("%1:%2:%3").arg(int(command)).arg(code).arg(error != 0 ? 1 : 0);
        });
    }
    // Notification lines of one kind ("info:", "error:", ...), prefix stripped.
    QStringList Of(const QString &prefix) const
    {
        // Keeps the order of Lines: the lines "info:a" and "error:x:5" with the prefix "error:"
        // give {"x:5"}; an empty result means no line of that kind.
        QStringList out;
        for (const QString &l : Lines)
            if (l.startsWith(prefix))
                out << l.mid(prefix.size());
        return out;
    }
    // Counts exact whole-line matches, not prefixes.
    int Count(const QString &line) const { return int(Lines.count(line)); }
};

// A session with a fast timer (a tick of a few milliseconds stands for a second) aimed at
// the fake server.
inline void AimAt(TFtpMainThread &s, const TFakeFtpServer &server)
{
    // Only the address, log-in and wait timeout change; passive mode and the initial folder keep
    // the session's defaults, and the browse tests rely on that when they expect PORT before LIST.
    s.Settings.Host = QStringLiteral("127.0.0.1");
    s.Settings.Port = server.PortText();
    s.Settings.UserName = QStringLiteral("u");
    s.Settings.Password = QStringLiteral("p");
    s.SetWaitTimeoutMs(3000);
}

// Replies for a plain log-in and the first folder, whose listing is empty; `replace` gives
// other first answers to some verbs.
struct TReplace {
    // The three constructors let a braced pair such as {"PWD", "257 ..."} or {"LIST",
    // Listing(...)} build a replacement from a C string, from bytes or from a full fake reply.
    TReplace(const QByteArray &verb, const char *text) : Verb(verb), Reply(QByteArray(text)) {}
    TReplace(const QByteArray &verb, const QByteArray &text) : Verb(verb), Reply(text) {}
    TReplace(const QByteArray &verb, const TFakeReply &reply) : Verb(verb), Reply(reply) {}
    QByteArray Verb;
    TFakeReply Reply;
};

inline void ScriptLogIn(TFakeFtpServer &server, std::initializer_list<TReplace> replace = {})
{
    // Default replies for the log-in sequence; verbs outside this table and not replaced get only
    // what the test scripts itself.
    const QList<QPair<QByteArray, QByteArray>> plain{
        {"USER", "331 password please\r\n"}, {"PASS", "230 welcome\r\n"},
        {"REST", "350 restart ok\r\n"},      {"PWD", "257 \"/home/u\" is current\r\n"},
        {"TYPE", "200 type ok\r\n"},         {"CWD", "250 cwd ok\r\n"},
    };
    // Replacements are scripted before the defaults and in the given order, so each is the first
    // answer for its verb. The same verb may appear twice, as {LIST, empty} then {LIST, one file},
    // which gives the log-in and the next listing their own answers.
    for (const TReplace &r : replace)
        server.Script(r.Verb, r.Reply);
    auto replaced = [&](const QByteArray &verb) {
        for (const TReplace &r : replace)
            if (r.Verb == verb)
                return true;
        return false;
    };
    // A replaced verb gets no default here; the test's later Script calls add its following
    // answers.
    for (const auto &[verb, text] : plain)
        if (!replaced(verb))
            server.Script(verb, text);
    // The default listing is a 150, no data bytes and a 226, that is an empty folder.
    if (!replaced("LIST"))
        server.Script("LIST", TFakeReply::Send("150 here it comes\r\n", QByteArray(), "226 done\r\n"));
}

// The commands from the first one that starts with `from` on.
// The names of the session's last listing, in the server's order.
inline QList<QByteArray> ListedNames(const TFtpMainThread &s)
{
    // Empty while the session has no listing yet; otherwise the names in the order of Entries.
    QList<QByteArray> names;
    if (s.Listing())
        for (const TFtpDirInfo &info : s.Listing()->Entries)
            names << info.Name;
    return names;
}

// Matches by prefix. For example, received commands {USER u, PASS p, REST 100, REST 0} searched
// from "REST" give {REST 100, REST 0}. When no command matches, the result is empty.
inline QList<QByteArray> CommandsFrom(const TFakeFtpServer &server, const QByteArray &from)
{
    const QList<QByteArray> all = server.Commands();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].startsWith(from))
            return all.mid(i);
    return {};
}
