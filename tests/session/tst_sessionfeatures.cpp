// What the session asks after its log-in and how it lists: FEAT, OPTS UTF8 ON where UTF8 is
// announced, MLSD where MLST is, LIST otherwise; against the scripted server.
#include "sessiontest.h"

#include <QtTest/QTest>

using Bytes = QList<QByteArray>;

namespace {
TFakeReply Listing(const QByteArray &text) { return TFakeReply::Send("150 listing\r\n", text, "226 done\r\n"); }

const QByteArray kFacts = "type=cdir;modify=20240101000000; .\r\n"
                          "type=file;size=5;modify=20240102030405; a  b.txt\r\n"
                          "type=dir;modify=20240101000000; sub dir\r\n"
                          "type=OS.unix=slink:/elsewhere;size=9; link\r\n";

TFakeReply Features(const char *lines)
{
    return TFakeReply(QByteArray("211-Features:\r\n") + lines + "211 End\r\n");
}

// A session aimed at `server` in passive mode, so every command it sends is known in advance.
void Aim(TFtpMainThread &s, TSessionLog &log, const TFakeFtpServer &server)
{
    log.Attach(s);
    AimAt(s, server);
    s.Settings.Passive = true;
}
}  // namespace

Q_DECLARE_METATYPE(TFakeReply)

class TestSessionFeatures : public QObject {
    Q_OBJECT

private slots:
    void afterLogIn_data()
    {
        QTest::addColumn<TFakeReply>("feat");
        QTest::addColumn<QByteArray>("opts");
        QTest::addColumn<Bytes>("expected");
        QTest::addColumn<QString>("charset");
        const Bytes list{"REST 100", "REST 0", "PWD", "TYPE A", "CWD /home/u", "PWD", "PASV", "LIST"};
        const Bytes mlsd{"REST 100", "REST 0", "PWD", "TYPE A", "CWD /home/u", "PWD", "PASV", "MLSD"};
        const QByteArray ok = "200 UTF8 set to on\r\n";
        QTest::newRow("MLST and UTF8") << Features(" MLST type*;size*;modify*;\r\n UTF8\r\n") << ok
                                       << Bytes{"FEAT", "OPTS UTF8 ON"} + mlsd << QString();
        // The panes show rights: facts the server leaves out by default are asked for.
        QTest::newRow("unix.mode not by default")
            << Features(" UTF8\r\n MLST type*;perm*;size*;modify*;unix.mode;unix.uid;\r\n") << ok
            << Bytes{"FEAT", "OPTS UTF8 ON", "OPTS MLST type;size;modify;unix.mode;"} + mlsd << QString();
        QTest::newRow("unique not by default")
            << Features(" MLST type*;size*;modify*;unique;\r\n") << ok
            << Bytes{"FEAT", "OPTS MLST type;size;modify;unique;"} + mlsd << QString();
        QTest::newRow("MLST alone") << Features(" SIZE\r\n MLST type*;size*;\r\n") << ok << Bytes{"FEAT"} + mlsd << QString();
        QTest::newRow("UTF8 alone") << Features(" UTF8\r\n EPSV\r\n") << ok << Bytes{"FEAT", "OPTS UTF8 ON"} + list << QString();
        QTest::newRow("OPTS refused") << Features(" UTF8\r\n MLST size*;\r\n") << QByteArray("501 no\r\n")
                                      << Bytes{"FEAT", "OPTS UTF8 ON"} + mlsd << QString();
        QTest::newRow("no features") << TFakeReply("211 no features\r\n") << ok << Bytes{"FEAT"} + list << QString();
        QTest::newRow("FEAT refused") << TFakeReply("500 unknown command\r\n") << ok << Bytes{"FEAT"} + list << QString();
        // A site whose names are GBK keeps the server from switching to UTF-8.
        QTest::newRow("UTF8, GBK site") << Features(" UTF8\r\n") << ok << Bytes{"FEAT"} + list << QStringLiteral("GBK");
        // Only the lines that begin with a blank are features.
        QTest::newRow("MLST in the text") << TFakeReply("211-MLST UTF8\r\n211 MLST\r\n") << ok << Bytes{"FEAT"} + list << QString();
    }

    // Exactly these commands, then the first folder shown; a refused FEAT or OPTS is logged
    // as a plain reply and nothing fails.
    void afterLogIn()
    {
        QFETCH(TFakeReply, feat);
        QFETCH(QByteArray, opts);
        QFETCH(Bytes, expected);
        QFETCH(QString, charset);
        TFakeFtpServer server;
        ScriptLogIn(server, {{"FEAT", feat}, {"OPTS", opts}, {"LIST", Listing("-rw-r--r-- 1 u g 3 Jan 01 2020 x\r\n")}});
        server.Script("MLSD", Listing(kFacts));
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        Aim(s, log, server);
        s.Settings.Charset = charset;
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QCOMPARE(CommandsFrom(server, "FEAT"), expected);
        const bool mlsd = expected.contains("MLSD");
        QCOMPARE(ListedNames(s), mlsd ? (Bytes{"a  b.txt", "sub dir", "link"}) : Bytes{"x"});
        QCOMPARE(s.Listing()->Format, mlsd ? TListingFormat::Mlsd : TListingFormat::List);
        QVERIFY2(log.Of(QStringLiteral("ERR:")).isEmpty(), qPrintable(log.Lines.join(QLatin1Char('\n'))));
        QVERIFY(log.Of(QStringLiteral("error:")).isEmpty());
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:FEAT")));
    }

    // The MLSD of some servers shows a link to a folder as the folder. The delete walk looks
    // the chosen folders up in their parent's LIST, which tells links, and reads the folders
    // by LIST: the link goes by DELE and what it points to stays.
    void deleteWalkTellsLinks()
    {
        TFakeFtpServer server;
        ScriptLogIn(server, {{"FEAT", Features(" MLST type*;size*;\r\n")},
                             {"LIST", Listing("lrwxrwxrwx 1 u g 6 Jan 01 2020 link -> target\r\n"
                                              "drwxr-xr-x 2 u g 0 Jan 01 2020 sub dir\r\n")}});
        server.Script("MLSD", Listing("type=dir; link\r\ntype=dir; sub dir\r\n"));
        server.Script("LIST", Listing("-rw-r--r-- 1 u g 1 Jan 01 2020 in.txt\r\n"));
        server.Script("DELE", "250 deleted\r\n");
        server.Script("RMD", "250 removed\r\n");
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        Aim(s, log, server);
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QTRY_VERIFY(!s.Busy() && s.QueuedCount() == 0);
        const qsizetype mark = server.Commands().size();
        log.Lines.clear();
        s.DeleteList({"/home/u/link/", "/home/u/sub dir/"}, true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("ready")));
        Bytes walk;
        for (const QByteArray &command : server.Commands().mid(mark))
            if (!command.startsWith("PWD") && !command.startsWith("PASV"))
                walk << command;
        QCOMPARE(walk, (Bytes{"CWD /home/u/", "LIST", "CWD /home/u/sub dir", "LIST", "DELE /home/u/link",
                              "DELE /home/u/sub dir/in.txt", "RMD /home/u/sub dir"}));
        QVERIFY(!log.Lines.contains(QStringLiteral("list")));  // the walk's listings are not shown

        // The pane lists by MLSD again afterwards.
        s.ChangeDir("/home/u", true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QCOMPARE(server.Commands().last(), QByteArray("MLSD"));
    }

    // What one server announced is forgotten with its connection: the next server, which
    // announces nothing, is listed by LIST.
    void featuresEndWithTheConnection()
    {
        TFakeFtpServer first;
        ScriptLogIn(first, {{"FEAT", Features(" MLST type*;\r\n")}});
        first.Script("MLSD", Listing(QByteArray()));
        TFakeFtpServer second;
        ScriptLogIn(second);
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        Aim(s, log, first);
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QVERIFY(first.Commands().contains("MLSD"));
        s.Disconnect();
        log.Lines.clear();
        s.Settings.Port = second.PortText();
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QCOMPARE(CommandsFrom(second, "PASV"), (Bytes{"PASV", "LIST"}));
    }
};

QTEST_GUILESS_MAIN(TestSessionFeatures)
#include "tst_sessionfeatures.moc"
