/*
 * Turns a connection's settings into a log-in plan and masks log-in secrets for logs. LogInPlan
 * picks where the control connection goes: the proxy for the schemes psUserAfterLogon through
 * psUserAtHostProxyUser, otherwise the server itself. It then lists the commands sent after the
 * greeting, each with the reply codes that let the log-in go on. LoggableCommand hides the
 * argument of PASS and ACCT.
 */
#include "proxylogin.h"

namespace {

// 331 asks for a password; 230 logs in at once, and then the PASS right after this USER is
// skipped.
TLogInStep User(const QByteArray &name) { return {"USER", name, {230, 331}, false}; }
TLogInStep Pass(const QByteArray &password) { return {"PASS", password, {230}, true}; }

// Only an empty port becomes 21; a service name passes through unchanged.
QString PortOrFtp(const QString &port) { return port.isEmpty() ? QStringLiteral("21") : port; }

}  // namespace

TLogInPlan LogInPlan(const TConnection &c)
{
    const QByteArray user = c.UserName.toUtf8();
    const QByteArray pass = c.Password.toUtf8();
    const QByteArray proxyUser = c.ProxyUser.toUtf8();
    const QByteArray proxyPass = c.ProxyPassword.toUtf8();
    // A proxy reaches a server on another port only when the port travels with the host.
    const QByteArray site = HostWithPort(c.Host, c.Port).toUtf8();

    TLogInPlan plan;
    // This depends on the enum's numeric order: every scheme between these two values counts as
    // going through the proxy.
    const bool viaProxy = c.ProxyType >= psUserAfterLogon && c.ProxyType <= psUserAtHostProxyUser;
    plan.Host = viaProxy ? c.ProxyHost : c.Host;
    plan.Port = PortOrFtp(viaProxy ? c.ProxyPort : c.Port);
    switch (c.ProxyType) {
    case psNone:
    case psHttp:
    case psCustom:
        plan.Steps = {User(user), Pass(pass)};
        break;
    case psUserAfterLogon:
        plan.Steps = {User(proxyUser), Pass(proxyPass), User(user + '@' + site), Pass(pass)};
        break;
    case psSiteHost:
        plan.Steps = {User(proxyUser), Pass(proxyPass), {"SITE", site, {200, 220}, false}, User(user), Pass(pass)};
        break;
    case psProxyOpen:
        plan.Steps = {{"OPEN", site, {200, 220}, false}, User(user), Pass(pass)};
        break;
    case psTransparent:
        plan.Steps = {User(proxyUser), Pass(proxyPass), User(user), Pass(pass)};
        break;
    case psUserAtHost:
        plan.Steps = {User(user + '@' + site), Pass(pass)};
        break;
    case psProxyUserAtHost:
        plan.Steps = {User(proxyUser + '@' + site), Pass(proxyPass), User(user), Pass(pass)};
        break;
    case psUserAtProxyUserAtHost:
        // With user "u", proxy user "p" and site "h", this sends USER u@p@h, then PASS with both
        // passwords joined by '@', then a PASS with the user's own password.
        plan.Steps = {User(user + '@' + proxyUser + '@' + site), Pass(pass + '@' + proxyPass), Pass(pass)};
        break;
    case psUserAtHostProxyUser:
        // ACCT ends a log-in with 230; 202 says the account was not needed.
        plan.Steps = {User(user + '@' + site + ' ' + proxyUser), Pass(pass), {"ACCT", proxyPass, {200, 202, 230}, true}};
        break;
    default:
        // An unknown scheme leaves Steps empty, but Host and Port are still filled.
        plan.Known = false;
        break;
    }
    return plan;
}

QByteArray LoggableCommand(const QByteArray &command)
{
    const qsizetype blank = command.indexOf(' ');
    // The verb is compared without regard to case, while the output keeps its original case: "pass
    // x" becomes "pass ********".
    const QByteArray verb = command.left(blank).toUpper();
    if (blank < 0 || (verb != "PASS" && verb != "ACCT"))
        return command;
    return command.left(blank) + " ********";
}
