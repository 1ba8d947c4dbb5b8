// The log-in plan of every proxy scheme: where the control connection goes and each step
// with its accepted replies and whether it carries a password. The session and the queue
// worker both walk this plan; their own tests show it on the wire.
#include "proxylogin.h"

#include <QtTest/QTest>

namespace {

// "VERB argument [codes]", with " secret" for a step that carries a password.
QStringList Describe(const QList<TLogInStep> &steps)
{
    // Builds one line per step so a whole plan compares as a single string list, and a failure
    // shows which step differs. For example, a step whose command is "PASS p", accepting 230 and
    // marked Secret, gives "PASS p [230] secret".
    QStringList lines;
    for (const TLogInStep &step : steps) {
        QStringList codes;
        // Codes keep the order of Accepted, so a plan that accepts the same codes in another order
        // does not match.
        for (int code : step.Accepted)
            codes << QString::number(code);
        // A step without Secret gets no suffix, so a password step left unmarked shows up as a
        // missing " secret".
        lines << QString::fromUtf8(step.CommandText()) + QStringLiteral(" [") + codes.join(QLatin1Char(' ')) +
                     QLatin1Char(']') + (step.Secret ? QStringLiteral(" secret") : QString());
    }
    return lines;
}

}  // namespace

class TstProxyLogIn : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a scheme number, the site port, the expected "host:port" of the control
    // connection and the expected steps; each scheme from 0 to 10 has at least one row.
    void plan_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("sitePort");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("steps");
        // Shared steps for the site user u/p and the proxy user pu/pp. USER accepts 230 as well as
        // 331, so a server that logs in without asking for a password still fits the plan.
        const QString user = QStringLiteral("USER u [230 331]");
        const QString pass = QStringLiteral("PASS p [230] secret");
        const QString proxyUser = QStringLiteral("USER pu [230 331]");
        const QString proxyPass = QStringLiteral("PASS pp [230] secret");
        auto row = [](const char *name, int scheme, const char *port, const char *target, const QStringList &steps) {
            QTest::newRow(name) << scheme << QString::fromLatin1(port) << QString::fromLatin1(target) << steps;
        };
        row("0 direct", 0, "2121", "site.example:2121", {user, pass});
        // Scheme 1 logs in to the proxy first, then names the site user as "u@host:port" on the
        // proxy's connection.
        row("1 USER after logon", 1, "2121", "proxy.example:8021",
            {proxyUser, proxyPass, QStringLiteral("USER u@site.example:2121 [230 331]"), pass});
        row("1 on port 21", 1, "21", "proxy.example:8021",
            {proxyUser, proxyPass, QStringLiteral("USER u@site.example [230 331]"), pass});
        row("2 SITE host", 2, "2121", "proxy.example:8021",
            {proxyUser, proxyPass, QStringLiteral("SITE site.example:2121 [200 220]"), user, pass});
        row("2 on port 21", 2, "21", "proxy.example:8021",
            {proxyUser, proxyPass, QStringLiteral("SITE site.example [200 220]"), user, pass});
        row("3 OPEN", 3, "2121", "proxy.example:8021", {QStringLiteral("OPEN site.example:2121 [200 220]"), user, pass});
        // A port given as the service name "ftp" is treated like 21 and dropped from the OPEN
        // argument.
        row("3 on service name ftp", 3, "ftp", "proxy.example:8021", {QStringLiteral("OPEN site.example [200 220]"), user, pass});
        row("4 transparent", 4, "2121", "proxy.example:8021", {proxyUser, proxyPass, user, pass});
        row("5 user@host", 5, "2121", "proxy.example:8021", {QStringLiteral("USER u@site.example:2121 [230 331]"), pass});
        row("5 on port 21", 5, "21", "proxy.example:8021", {QStringLiteral("USER u@site.example [230 331]"), pass});
        row("6 proxy-user@host", 6, "2121", "proxy.example:8021",
            {QStringLiteral("USER pu@site.example:2121 [230 331]"), proxyPass, user, pass});
        row("7 user@proxy-user@host", 7, "2121", "proxy.example:8021",
            {QStringLiteral("USER u@pu@site.example:2121 [230 331]"), QStringLiteral("PASS p@pp [230] secret"), pass});
        row("8 user@host proxy-user, ACCT", 8, "2121", "proxy.example:8021",
            {QStringLiteral("USER u@site.example:2121 pu [230 331]"), pass, QStringLiteral("ACCT pp [200 202 230] secret")});
        row("8 on port 21", 8, "21", "proxy.example:8021",
            {QStringLiteral("USER u@site.example pu [230 331]"), pass, QStringLiteral("ACCT pp [200 202 230] secret")});
        // Schemes 9 and 10 give the same plan as scheme 0: straight to the site with a plain USER
        // and PASS.
        row("9 direct", 9, "2121", "site.example:2121", {user, pass});
        row("10 direct", 10, "2121", "site.example:2121", {user, pass});
    }
    void plan()
    {
        QFETCH(int, scheme);
        QFETCH(QString, sitePort);
        QFETCH(QString, target);
        QFETCH(QStringList, steps);
        // Proxy fields are filled even for the direct schemes, so a row fails if a direct scheme
        // wrongly goes through proxy.example.
        TConnection c;
        c.Host = QStringLiteral("site.example");
        c.Port = sitePort;
        c.UserName = QStringLiteral("u");
        c.Password = QStringLiteral("p");
        c.ProxyType = scheme;
        c.ProxyHost = QStringLiteral("proxy.example");
        c.ProxyPort = QStringLiteral("8021");
        c.ProxyUser = QStringLiteral("pu");
        c.ProxyPassword = QStringLiteral("pp");
        const TLogInPlan plan = LogInPlan(c);
        // Known must hold for each scheme in the table before its host and steps are worth
        // comparing.
        QVERIFY(plan.Known);
        QCOMPARE(plan.Host + QLatin1Char(':') + plan.Port, target);
        QCOMPARE(Describe(plan.Steps), steps);
    }

    // An empty port is the FTP port; an unknown scheme has no log-in at all.
    void edges()
    {
        TConnection c;
        c.Host = QStringLiteral("site.example");
        c.Port.clear();
        QCOMPARE(LogInPlan(c).Port, QStringLiteral("21"));
        // Both values just outside the 0 to 10 range covered by plan_data are checked.
        c.ProxyType = 11;
        QVERIFY(!LogInPlan(c).Known);
        c.ProxyType = -1;
        QVERIFY(!LogInPlan(c).Known);
    }
};

QTEST_GUILESS_MAIN(TstProxyLogIn)
#include "tst_proxylogin.moc"
