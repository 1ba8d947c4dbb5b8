#pragma once
#include "tconnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// One command of a log-in after the greeting.
struct TLogInStep {
    QByteArray Verb;        // USER, PASS, SITE, OPEN or ACCT
    QByteArray Argument;
    QList<int> Accepted;    // the replies that let the log-in go on
    bool Secret = false;    // the argument is a password: never shown

    QByteArray CommandText() const { return Verb + ' ' + Argument; }
    bool operator==(const TLogInStep &) const = default;
};

// How to log in to a connection's server: where the control connection goes and the
// commands after the greeting, one after the other, each of which must be accepted. A USER
// answered 230 needs no PASS: the PASS right after it is skipped.
struct TLogInPlan {
    QString Host;
    QString Port;
    QList<TLogInStep> Steps;
    bool Known = true;  // false for a scheme number without a log-in
};

TLogInPlan LogInPlan(const TConnection &connection);

// A command as a log may show it: the argument of PASS and ACCT, the log-in's secrets, hidden.
QByteArray LoggableCommand(const QByteArray &command);
