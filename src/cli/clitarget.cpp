/*
 * Works out the server, log-in, proxy, TLS and password of a command-line run, and masks passwords
 * in the process's arguments. ResolveTarget layers its sources in order: option defaults, the
 * stored site when --site is given, the charset, the URL's host and port, TLS, the URL's user and
 * the options' proxy. Then it takes one password, by precedence URL, password file,
 * TARNEL_PASSWORD, the site's stored password, the e-mail for anonymous users and a terminal
 * prompt. AbsoluteRemote places relative paths under the site's folder.
 */
#include "clitarget.h"

#include "escapedtext.h"
#include "exitcodes.h"
#include "tnamecodec.h"
#include "programfolders.h"
#include "tkeyring.h"
#include "tsitemanager.h"

#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// Control characters are escaped so a name cannot drive the terminal.
void Warn(const QString &text) { QTextStream(stderr) << "tarnel-cli: " << EscapeControls(text) << '\n'; }

// Reads a password from the terminal without echo; empty when there is no terminal.
QString PromptPassword(const QString &user, const QString &host)
{
    // Reads from the controlling terminal, so the prompt works when the standard streams are
    // redirected; gives up when stdin is not a terminal.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty || !isatty(STDIN_FILENO)) {
        if (tty)
            std::fclose(tty);
        return QString();
    }
    std::fprintf(tty, "Password for %s@%s: ", user.toUtf8().constData(), host.toUtf8().constData());
    std::fflush(tty);
    termios old{};
    const int fd = fileno(tty);
    // Echo is turned off only when the terminal's settings could be read, and those settings are
    // restored right after the read, even a failed one.
    const bool haveTerm = tcgetattr(fd, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    // Takes one line of at most 1023 bytes; longer input is cut.
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, tty) != nullptr;
    if (haveTerm)
        tcsetattr(fd, TCSAFLUSH, &old);
    // Ends the prompt line, as the user's Enter was not echoed.
    std::fprintf(tty, "\n");
    std::fclose(tty);
    if (!got)
        return QString();
    QByteArray text(line);
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}

}  // namespace

int ResolveTarget(const TCliOptions &cli, const TOptions &options, const TRemoteUrl &url, TCliTarget &t,
                  TSiteManager &sites)
{
    // Starts from a fresh target, so nothing from an earlier call survives.
    t = TCliTarget();
    t.Passive = options.PassiveMode != 0;
    t.Limits = ConnectLimits(nullptr, options);
    bool proxyOwn = false;
    bool havePassword = false;
    if (!cli.SiteName.isEmpty()) {
        // Reads the passwords the keyring holds; no question, so nothing moves there.
        TKeyring keyring(ProgramFolders().ProfileFolder);
        // The keyring is local to this block, so the manager is detached from it on both the
        // failure and the success path.
        sites.SetKeyring(&keyring);
        try {
            sites.LoadSites(options);
        } catch (...) {
            sites.SetKeyring(nullptr);
            Warn(QStringLiteral("cannot read the site file %1").arg(sites.FileName()));
            return ExitFailure;
        }
        sites.SetKeyring(nullptr);
        const TFtpSiteInfo *site = sites.FindByName(cli.SiteName, false);
        // A folder matches by name but is not a site, and is rejected like an unknown name.
        if (!site || site->Tag.IsFolder) {
            Warn(QStringLiteral("no stored site named '%1'").arg(cli.SiteName));
            return ExitUsage;
        }
        t.SiteTag = site->Tag;
        t.Host = site->Detail.Host;
        t.Port = QString::number(site->Detail.Port);
        t.UserName = site->Detail.UserName;
        t.Passive = site->Detail.Passive;
        UseSiteConnectionExtras(t, site->Detail);
        // The stored password is used only when the site does not ask for one and holds one.
        if (!site->Detail.AskPassword && !site->Detail.Password.isEmpty()) {
            t.Password = site->Detail.Password;
            havePassword = true;
        }
        t.SiteDir = site->Detail.RemoteDir.toUtf8();
        // Without its own transfer settings the site's values stay -1, and Configure keeps the
        // options'.
        if (site->UseOwnTrans == 1) {
            t.SiteTries = site->TransRetries;
            t.SiteDelay = site->TransDelay;
            t.SiteTimeOut = site->TransTimeout;
        }
        // The options hold the command line's values already; those win over the site's.
        t.Limits = ConnectLimits(site, options);
        if (cli.TimeOut > 0)
            t.Limits.TimeoutSeconds = cli.TimeOut;
        if (cli.Retries >= 0)
            t.Limits.Retries = cli.Retries;
        if (cli.RetryDelay >= 0)
            t.Limits.DelaySeconds = cli.RetryDelay;
        proxyOwn = site->Proxy.UseOwnProxy == 1;
        UseSiteProxy(t, *site, options);
        if (cli.Passive >= 0)
            t.Passive = cli.Passive == 1;
    }
    // Only an explicitly given charset replaces the site's, so an empty one means auto.
    if (cli.CharsetGiven)
        t.Charset = cli.Charset;
    // The URL's host and port win over the site's.
    if (!url.Host.isEmpty())
        t.Host = url.Host;
    if (!url.Port.isEmpty())
        t.Port = url.Port;
    ApplyCliTls(cli, url.Secure, !url.Port.isEmpty(), t);
    if (t.Host.isEmpty()) {
        Warn(QStringLiteral("no host given"));
        return ExitUsage;
    }
    // A different user from the URL drops the site's password, which belonged to the other
    // account; the same user keeps it.
    if (url.HasUser && url.User != t.UserName) {
        t.UserName = url.User;
        havePassword = false;
        t.Password.clear();
    }
    // The options' proxy applies unless the site has its own proxy and the command line set no
    // proxy type.
    if (!proxyOwn || cli.ProxyType >= 0)
        UseOptionsProxy(t, options);
    if (cli.ProxyPassGiven)
        Warn(QStringLiteral("warning: --proxy-pass shows the password to other users; "
                            "store it in a site instead"));

    const QByteArray env = qgetenv("TARNEL_PASSWORD");
    if (url.HasPassword) {
        Warn(QStringLiteral("warning: a password in the URL may be seen by other users; "
                            "use --password-file or TARNEL_PASSWORD"));
        t.Password = url.Password;
    } else if (!cli.PasswordFile.isEmpty()) {
        QFile file(cli.PasswordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            Warn(QStringLiteral("cannot read the password file %1").arg(cli.PasswordFile));
            return ExitFailure;
        }
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        t.Password = QString::fromUtf8(line);
    } else if (!env.isEmpty()) {
        t.Password = QString::fromUtf8(env);
    } else if (!havePassword) {
        // The user names anonymous and ftp, in any case, get the configured e-mail address as
        // password; others are prompted, which gives an empty password without a terminal.
        if (t.UserName.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0 ||
            t.UserName.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
            t.Password = options.UserEmail;
        else
            t.Password = PromptPassword(t.UserName, t.Host);
    }
    return ExitSuccess;
}

// For example, SiteDir "pub" and "x" give "/pub/x", an empty SiteDir gives "/x", and "/y" stays
// unchanged.
QByteArray AbsoluteRemote(const TCliTarget &target, const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    QByteArray base = target.SiteDir.isEmpty() ? QByteArray("/") : target.SiteDir;
    if (!base.startsWith('/'))
        base.prepend('/');
    if (!base.endsWith('/'))
        base += '/';
    return base + path;
}

void HidePasswordsInArgv(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        // The value after a separate --proxy-pass is masked in place, keeping its length.
        if (std::strcmp(arg, "--proxy-pass") == 0 && i + 1 < argc) {
            std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
            continue;
        }
        if (std::strncmp(arg, "--proxy-pass=", 13) == 0) {
            std::memset(arg + 13, '*', std::strlen(arg + 13));
            continue;
        }
        const size_t scheme = strncasecmp(arg, "ftp://", 6) == 0 ? 6 : strncasecmp(arg, "ftps://", 7) == 0 ? 7 : 0;
        if (scheme == 0)
            continue;
        char *authority = arg + scheme;
        char *end = std::strchr(authority, '/');
        if (!end)
            end = authority + std::strlen(authority);
        char *at = nullptr;
        for (char *c = authority; c < end; ++c)
            if (*c == '@')
                at = c;
        if (!at)
            continue;
        char *colon = static_cast<char *>(std::memchr(authority, ':', size_t(at - authority)));
        if (colon)
            std::memset(colon + 1, '*', size_t(at - colon - 1));
    }
}
