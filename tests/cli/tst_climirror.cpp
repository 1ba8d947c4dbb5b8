// tarnel-cli mirror in both directions, the JSON events and the workers' trace, run as a
// process against a real server.
#include "clifixture.h"
#include "trealserver.h"

#include <QtCore/QDateTime>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

namespace {

// The files of a tree with their contents, by relative path; folders end in "/".
QMap<QString, QByteArray> Tree(const QString &root)
{
    QMap<QString, QByteArray> tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = base.relativeFilePath(info.filePath());
        tree.insert(info.isDir() && !info.isSymLink() ? rel + QLatin1Char('/') : rel,
                    info.isDir() ? QByteArray() : ReadFile(info.filePath()));
    }
    return tree;
}

// Standard output's JSON lines, every one of them an object.
QList<QJsonObject> Events(const QByteArray &out, bool *ok)
{
    QList<QJsonObject> events;
    *ok = true;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        *ok = *ok && doc.isObject();
        events << doc.object();
    }
    return events;
}

QStringList Named(const QList<QJsonObject> &events, const char *name, const char *field)
{
    QStringList values;
    for (const QJsonObject &e : events) {
        if (e.value(QStringLiteral("event")).toString() == S(name))
            values << e.value(S(field)).toString();
    }
    values.sort();
    return values;
}

QJsonObject Summary(const QList<QJsonObject> &events)
{
    return events.isEmpty() ? QJsonObject() : events.last();
}

void SetAge(const QString &path, int days)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

}  // namespace

class TestCliMirror : public QObject, TCliServerFixture {
    Q_OBJECT

    // The server side of the download tests.
    void ServerTree()
    {
        QVERIFY(WriteFile(Home("/m/a.txt"), "alpha"));
        QVERIFY(WriteFile(Home("/m/sub/b.bin"), RandomBytes(100000)));
        QVERIFY(WriteFile(Home("/m/sub/deep/c.txt"), "gamma"));
        QVERIFY(WriteFile(Home("/m/skip.tmp"), "excluded"));
        QVERIFY(QDir().mkpath(Home("/m/empty")));
    }

private slots:
    void initTestCase() { QVERIFY2(Setup(), qPrintable(m_server ? m_server->ErrorText() : QString())); }
    void init() { Reset(); }

    void download()
    {
        ServerTree();
        // The local copy: one file changed and older, extras to delete, a link that leads
        // out of the tree, and files beside the tree.
        QVERIFY(WriteFile(Local("/dst/sub/b.bin"), "old content"));
        SetAge(Local("/dst/sub/b.bin"), 3);
        QVERIFY(WriteFile(Local("/dst/old.txt"), "extra"));
        QVERIFY(WriteFile(Local("/dst/gone/x.txt"), "extra"));
        QVERIFY(WriteFile(Local("/dst/keep.tmp"), "excluded here too"));
        QVERIFY(WriteFile(Local("/outside/precious.txt"), "beside the tree"));
        QVERIFY(QFile::link(Local("/outside"), Local("/dst/link")));

        const QStringList args{S("mirror"), S("--delete"), S("--exclude"), S("*.tmp"), Url("/m/"), Local("/dst")};
        TRun run = Cli(QStringList{S("--dry-run")} + args);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains("would download /m/sub/deep/c.txt -> " + Local("/dst/sub/deep/c.txt").toUtf8()), run.Out.constData());
        QVERIFY(run.Out.contains("would delete " + Local("/dst/old.txt").toUtf8()));
        QVERIFY(!QFileInfo::exists(Local("/dst/a.txt")));
        QVERIFY(QFileInfo::exists(Local("/dst/old.txt")));

        run = Cli(args + QStringList{S("--json"), S("--parallel"), S("3")});
        QCOMPARE(run.ExitCode, 0);
        bool ok;
        const QList<QJsonObject> events = Events(run.Out, &ok);
        QVERIFY2(ok, run.Out.constData());
        QCOMPARE(Named(events, "completed", "remote"),
                 (QStringList{S("/m/a.txt"), S("/m/sub/b.bin"), S("/m/sub/deep/c.txt")}));
        QCOMPARE(Named(events, "started", "remote"), Named(events, "completed", "remote"));
        QCOMPARE(Named(events, "deleted", "path"),
                 (QStringList{Local("/dst/gone"), Local("/dst/link"), Local("/dst/old.txt")}));
        QCOMPARE(Summary(events).value(S("event")).toString(), S("summary"));
        QCOMPARE(Summary(events).value(S("completed")).toInt(), 3);
        QCOMPARE(Summary(events).value(S("failed")).toInt(), 0);

        QMap<QString, QByteArray> expected = Tree(Home("/m"));
        expected.remove(S("skip.tmp"));
        expected.insert(S("keep.tmp"), "excluded here too");
        QCOMPARE(Tree(Local("/dst")), expected);
        QCOMPARE(ReadFile(Local("/outside/precious.txt")), QByteArray("beside the tree"));

        // Right after: nothing to do.
        run = Cli(args + QStringList{S("--json")});
        QCOMPARE(run.ExitCode, 0);
        const QList<QJsonObject> again = Events(run.Out, &ok);
        QCOMPARE(again.size(), 1);
        QCOMPARE(Summary(again).value(S("completed")).toInt(), 0);
        QCOMPARE(Summary(again).value(S("deleted")).toInt(), 0);

        // A newer file on the server comes down even without a change of size.
        QVERIFY(WriteFile(Home("/m/a.txt"), "ALPHA"));
        SetAge(Local("/dst/a.txt"), 2);
        run = Cli(args + QStringList{S("--only-newer")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/dst/a.txt")), QByteArray("ALPHA"));
        QVERIFY(run.Out.contains("1 completed, 0 skipped, 0 failed, 0 deleted"));
    }

    // --checksum finds a file changed without a change of size or date, by the digest ProFTPD's
    // mod_digest tells, in both directions; the unchanged one stays put. The download is then
    // confirmed by the same digest.
    void checksum_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void checksum()
    {
        QFETCH(bool, reverse);
        TRealServer real(TServerKind::ProFtpdDigest);
        if (!real.IsRunning())
            QSKIP(qPrintable(real.ErrorText()));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3 * 86400);
        const QByteArray theirs = RandomBytes(5000);
        QByteArray ours = theirs;
        ours[2500] = char(ours[2500] ^ 1);
        const QString remote = real.Home() + S("/c");
        for (const auto &[path, content] : {std::pair{remote + S("/same.bin"), theirs}, {remote + S("/changed.bin"), theirs},
                                            {Local("/c/same.bin"), theirs}, {Local("/c/changed.bin"), ours}}) {
            QVERIFY(WriteFile(path, content));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        QStringList args{S("mirror"), S("--json"), S("--binary"), real.Url(S("/c/")), Local("/c")};
        if (reverse)
            args.insert(1, S("--reverse"));
        TRun run = Cli(args, Environment());
        QCOMPARE(run.ExitCode, 0);
        bool ok;
        QCOMPARE(Summary(Events(run.Out, &ok)).value(S("completed")).toInt(), 0);

        run = Cli(args + QStringList{S("--checksum")}, Environment());
        QCOMPARE(run.ExitCode, 0);
        const QList<QJsonObject> events = Events(run.Out, &ok);
        QVERIFY2(ok, run.Out.constData());
        QCOMPARE(Named(events, "completed", "local"), QStringList{Local("/c/changed.bin")});
        QCOMPARE(Named(events, "completed", "verified"), QStringList{S("SHA-256")});
        const QByteArray expected = reverse ? ours : theirs;
        QCOMPARE(ReadFile(Local("/c/changed.bin")), expected);
        QCOMPARE(ReadFile(remote + S("/changed.bin")), expected);
    }

    // Remote times come in UTC and are compared with local file times as instants: the same
    // moment is no difference in a zone away from UTC, an hour is.
    void datesAcrossZones_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("remoteOffset");  // seconds after the local file's time
        QTest::addColumn<int>("completed");
        QTest::newRow("download, same time") << false << 0 << 0;
        QTest::newRow("download, remote an hour newer") << false << 3600 << 1;
        QTest::newRow("upload, same time") << true << 0 << 0;
        QTest::newRow("upload, local an hour newer") << true << -3600 << 1;
    }
    void datesAcrossZones()
    {
        QFETCH(bool, reverse);
        QFETCH(int, remoteOffset);
        QFETCH(int, completed);
        const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        QVERIFY(WriteFile(Local("/z/f.txt"), "same"));
        QVERIFY(WriteFile(Home("/z/f.txt"), "same"));
        // The local file is 0.9 s into its second; the server knows whole seconds only.
        const std::pair<QString, QDateTime> times[] = {{Local("/z/f.txt"), when.addMSecs(900)},
                                                       {Home("/z/f.txt"), when.addSecs(remoteOffset)}};
        for (const auto &[path, time] : times) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        QProcessEnvironment env = Environment();
        env.insert(S("TZ"), S("Asia/Shanghai"));
        const QStringList direction = reverse ? QStringList{S("--reverse")} : QStringList();
        const TRun run = Cli(QStringList{S("mirror")} + direction + QStringList{Url("/z/"), Local("/z")}, env);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains(QStringLiteral("%1 completed,").arg(completed).toUtf8()), run.Out.constData());
    }

    void upload()
    {
        QVERIFY(WriteFile(Local("/src/a.txt"), "alpha"));
        QVERIFY(WriteFile(Local("/src/sub/b.bin"), RandomBytes(70000)));
        QVERIFY(WriteFile(Local("/src/sub/deep/c.txt"), "gamma"));
        QVERIFY(WriteFile(Home("/up/extra.txt"), "extra"));
        QVERIFY(WriteFile(Home("/up/olddir/y.txt"), "extra"));
        QVERIFY(WriteFile(Home("/up/sub/b.bin"), "stale but newer"));
        QVERIFY(WriteFile(Home("/beside.txt"), "beside the tree"));

        const QStringList args{S("mirror"), S("--reverse"), S("--delete"), Url("/up"), Local("/src")};
        TRun run = Cli(args);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QCOMPARE(Tree(Home("/up")), Tree(Local("/src")));
        QCOMPARE(ReadFile(Home("/beside.txt")), QByteArray("beside the tree"));
        QVERIFY(run.Out.contains("3 completed, 0 skipped, 0 failed, 2 deleted"));

        run = Cli(args);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains("0 completed, 0 skipped, 0 failed, 0 deleted"), run.Out.constData());

        // Into a folder the server does not have yet.
        run = Cli({S("mirror"), S("--reverse"), Url("/new/tree"), Local("/src/sub")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(Tree(Home("/new/tree")), Tree(Local("/src/sub")));
    }

    // A link back up the tree is never followed round: on the local side a link to a folder
    // is no source; on the server, whose MLSD shows the link as the folder it points to, the
    // folder's unique fact ends the loop once it comes round.
    void linkLoop_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void linkLoop()
    {
        QFETCH(bool, reverse);
        const QString source = reverse ? Local("/src") : Home("/loop");
        QVERIFY(WriteFile(source + S("/a.txt"), "alpha"));
        QVERIFY(QFile::link(source, source + S("/back")));
        const QStringList args = reverse ? QStringList{S("mirror"), S("--reverse"), Url("/loop"), Local("/src")}
                                         : QStringList{S("mirror"), Url("/loop/"), Local("/dst")};
        const TRun run = Cli(args);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QVERIFY2(run.Out.contains(reverse ? " 0 skipped," : " 1 skipped,"), run.Out.constData());
        const QString target = reverse ? Home("/loop") : Local("/dst");
        QCOMPARE(ReadFile(target + S("/a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(target + S("/back/back")));
    }

    // The same loop on servers that show links as links (vsftpd's LIST, ProFTPD's MLSD): the
    // link is no source and never entered.
    void linkLoopOnRealServers_data()
    {
        QTest::addColumn<int>("server");
        QTest::newRow("vsftpd") << int(TServerKind::Vsftpd);
        QTest::newRow("ProFTPD") << int(TServerKind::ProFtpd);
    }
    void linkLoopOnRealServers()
    {
        QFETCH(int, server);
        TRealServer real{TServerKind(server)};
        if (!real.IsRunning())
            QSKIP(qPrintable(real.ErrorText()));
        const QString source = real.Home() + S("/loop");
        QVERIFY(WriteFile(source + S("/a.txt"), "alpha"));
        QVERIFY(QFile::link(source, source + S("/back")));
        const TRun run = Cli({S("mirror"), real.Url(S("/loop/")), Local("/dst")}, Environment());
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QCOMPARE(ReadFile(Local("/dst/a.txt")), QByteArray("alpha"));
        QVERIFY(!QFileInfo::exists(Local("/dst/back")));
    }

    // A folder the server lists only in part: what seems to be missing there may only have
    // gone unlisted, so nothing is deleted anywhere.
    void noDeleteAfterFailedListing()
    {
        QVERIFY(WriteFile(Local("/src/a.txt"), "alpha"));
        QVERIFY(WriteFile(Local("/src/big/one.txt"), "1"));
        for (int i = 0; i < 8; ++i)
            QVERIFY(WriteFile(Home("/up/big/f%1.txt").arg(i), "x"));
        QVERIFY(WriteFile(Home("/up/extra.txt"), "extra"));
        const TRun run = Cli({S("mirror"), S("--reverse"), S("--delete"), S("--max-list-lines"), S("5"),
                              Url("/up"), Local("/src")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("cannot list /up/big"), run.Err.constData());
        QVERIFY(run.Err.contains("nothing is deleted"));
        QVERIFY(QFileInfo::exists(Home("/up/extra.txt")));
        QCOMPARE(ReadFile(Home("/up/a.txt")), QByteArray("alpha"));
    }

    // Every connection's exchange, marked with its connection, the password hidden.
    void trace()
    {
        ServerTree();
        const QString log = Local("/trace.log");
        const TRun run = Cli({S("-v"), S("mirror"), S("--log"), log, S("--parallel"), S("2"), Url("/m/"), Local("/dst")});
        QCOMPARE(run.ExitCode, 0);
        const QByteArray written = ReadFile(log);
        for (const QByteArray &text : {run.Err, written}) {
            QVERIFY2(text.contains("[session] >\t PASS ********\n"), text.constData());
            QVERIFY(text.contains("[session] >\t MLSD"));  // pyftpdlib announces MLST
            QVERIFY(text.contains("[worker 1] >\t PASS ********\n"));
            QVERIFY(text.contains("[worker 1] <\t 230 "));
            QVERIFY(text.contains("[worker 1] >\t RETR /m/") || text.contains("[worker 2] >\t RETR /m/"));
            QVERIFY(text.contains("[queue] "));
            QVERIFY(!text.contains("[worker 3]"));  // a number comes free when its worker ends
            // Features read while traced: the date comes by MDTM, not by a listing of the file.
            QVERIFY(text.contains(">\t MDTM /m/sub/b.bin\n"));
            QVERIFY(!text.contains(">\t LIST /m/sub/b.bin"));
            QVERIFY(!text.contains(TPyFtpdServer::Password()));
            for (const QByteArray &line : text.split('\n'))
                QVERIFY2(line.isEmpty() || line.startsWith('['), line.constData());
        }
    }

    // get and put report the same events.
    void jsonEvents()
    {
        QVERIFY(WriteFile(Home("/j/a.txt"), "alpha"));
        QVERIFY(WriteFile(Local("/exists.txt"), "here"));
        TRun run = Cli({S("get"), S("--json"), Url("/j/a.txt"), Local("/a.txt")});
        QCOMPARE(run.ExitCode, 0);
        bool ok;
        QList<QJsonObject> events = Events(run.Out, &ok);
        QVERIFY2(ok, run.Out.constData());
        QCOMPARE(Named(events, "completed", "local"), QStringList{Local("/a.txt")});
        QCOMPARE(events.first().value(S("direction")).toString(), S("download"));
        QCOMPARE(Summary(events).value(S("completed")).toInt(), 1);

        run = Cli({S("put"), S("--json"), S("--skip"), Local("/a.txt"), Local("/exists.txt"), Url("/j/")});
        QCOMPARE(run.ExitCode, 0);
        events = Events(run.Out, &ok);
        QVERIFY2(ok, run.Out.constData());
        QCOMPARE(Named(events, "skipped", "file"), QStringList{Local("/a.txt")});
        QCOMPARE(Named(events, "completed", "remote"), QStringList{S("/j/exists.txt")});

        run = Cli({S("get"), S("--json"), Url("/j/none.txt"), Local("/none.txt")});
        QCOMPARE(run.ExitCode, 4);
        events = Events(run.Out, &ok);
        QVERIFY2(ok, run.Out.constData());
        QCOMPARE(Named(events, "failed", "remote"), QStringList{S("/j/none.txt")});
        QCOMPARE(Summary(events).value(S("failed")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCliMirror)
#include "tst_climirror.moc"
