/*
 * Checks stand-alone helpers by calling each one with fixed inputs and comparing the result. Each
 * data-driven slot pairs a *_data table with a slot of the same name that runs once per row. Tests
 * that touch the disk work inside a TTempProfile folder and build their trees with Touch. The walk
 * test drives TRemoteWalk by hand: it gives each folder the walk hands out the entries of an
 * in-memory tree, then records the kind that Sort assigns to each resulting path.
 */
#include "escapedtext.h"
#include "helpers.h"
#include "programfolders.h"
#include "remotewalk.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtTest/QTest>

#include <limits>

namespace {
// Writes one byte so the file exists. A failed QVERIFY here only returns from Touch; the calling
// test carries on.
void Touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
using TKinds = QMap<QByteArray, int>;
}  // namespace

class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    void trailingChars()
    {
        QCOMPARE(IncludeTrailingChar(QString(), u'/'), QStringLiteral("/"));
        QCOMPARE(IncludeTrailingChar(QStringLiteral("/pub"), u'/'), QStringLiteral("/pub/"));
        QCOMPARE(IncludeTrailingChar(QStringLiteral("/pub/"), u'/'), QStringLiteral("/pub/"));
        // Every trailing copy goes, so "/pub//" becomes "/pub" and "/" becomes empty. Including
        // into an empty string gives just the character.
        QCOMPARE(ExcludeTrailingChar(QStringLiteral("/pub//"), u'/'), QStringLiteral("/pub"));
        QCOMPARE(ExcludeTrailingChar(QStringLiteral("/"), u'/'), QString());
    }

    // Terminal controls in a name are shown as `ls -b` shows them; everything else is kept.
    void escapeControls_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("a b.txt") << QByteArray("a b.txt");
        // ESC and other controls become octal, BEL and the line controls use C escapes, and a
        // backslash is doubled. In UTF-8 the C1 control U+009B is the bytes c2 9b, and both are
        // escaped. Valid Chinese and stray high bytes stay as they are.
        QTest::newRow("escape sequence") << QByteArray("\x1b]0;x\x07") << QByteArray("\\033]0;x\\a");
        QTest::newRow("line ends and tab") << QByteArray("a\r\n\tb") << QByteArray("a\\r\\n\\tb");
        QTest::newRow("nul and del") << QByteArray("a\0b\x7f", 4) << QByteArray("a\\000b\\177");
        QTest::newRow("C1 in UTF-8") << QByteArray("a\xc2\x9b" "1m") << QByteArray("a\\302\\2331m");
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("a\\\\b");
        QTest::newRow("Chinese and other bytes") << QByteArray("\xe6\x96\x87\xc4\xfe") << QByteArray("\xe6\x96\x87\xc4\xfe");
    }
    void escapeControls()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shown);
        QCOMPARE(EscapeControls(name), shown);
        // HasControls is true exactly when escaping changed the name. The backslash row changes
        // only because the backslash is doubled, so it has no controls.
        QCOMPARE(HasControls(name), shown != name && !name.contains('\\'));
        // The QString overload is checked only where the bytes survive a UTF-8 round trip; the
        // stray c4 fe bytes in the last row would not.
        if (QString::fromUtf8(name).toUtf8() == name)
            QCOMPARE(EscapeControls(QString::fromUtf8(name)), QString::fromUtf8(shown));
    }

    void formatSize_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // Unit 0 is bytes with separators; 1, 2 and 3 are KB, MB and GB, and anything above 3 also
        // means GB. Unit -1 picks the unit itself.
        QTest::newRow("bytes") << 0 << qint64(1234567) << QStringLiteral("1,234,567");
        QTest::newRow("1 byte in KB") << 1 << qint64(1) << QStringLiteral("1 KB");
        QTest::newRow("0 in KB") << 1 << qint64(0) << QStringLiteral("0 KB");
        QTest::newRow("2048 in KB") << 1 << qint64(2048) << QStringLiteral("2 KB");
        // 1048575 is one byte short of 1 MB, and MB is shown truncated as 0.
        QTest::newRow("truncated MB") << 2 << qint64(1048575) << QStringLiteral("0 MB");
        QTest::newRow("unit above 3 is GB") << 7 << (qint64(5) << 30) << QStringLiteral("5 GB");
        // In auto mode a value stays in bytes up to 1024. 1536 is exactly 1.5 KB and shows 1,
        // while 1537 shows 2. There is no unit past GB, so 3 × 2^40 shows 3,072 GB.
        QTest::newRow("auto 1024 stays bytes") << -1 << qint64(1024) << QStringLiteral("1,024");
        QTest::newRow("auto 1025") << -1 << qint64(1025) << QStringLiteral("1 KB");
        QTest::newRow("auto half does not round") << -1 << qint64(1536) << QStringLiteral("1 KB");
        QTest::newRow("auto 1537 rounds") << -1 << qint64(1537) << QStringLiteral("2 KB");
        QTest::newRow("auto terabytes in GB") << -1 << (qint64(3) << 40) << QStringLiteral("3,072 GB");
        // (2^63 - 1) / 2^30 is just under 2^33 and rounds to 8,589,934,592.
        QTest::newRow("max int64") << -1 << std::numeric_limits<qint64>::max() << QStringLiteral("8,589,934,592 GB");
        QTest::newRow("negative bytes") << 0 << qint64(-1234) << QStringLiteral("-1,234");
        QTest::newRow("negative KB rounds like positive") << 1 << qint64(-1) << QStringLiteral("-1 KB");
        // The most negative value prints in full.
        QTest::newRow("min int64 bytes") << 0 << std::numeric_limits<qint64>::min()
                                         << QStringLiteral("-9,223,372,036,854,775,808");
    }

    void formatSize()
    {
        QFETCH(int, unit);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(FormatSize(unit, size, u','), text);
    }

    void insertThousands()
    {
        // Digits are grouped in threes from the right. A leading minus sign is not a digit, so
        // "-1000" gives "-1.000".
        QCOMPARE(InsertThousands(QStringLiteral("1234567"), u','), QStringLiteral("1,234,567"));
        QCOMPARE(InsertThousands(QStringLiteral("123"), u','), QStringLiteral("123"));
        QCOMPARE(InsertThousands(QString(), u','), QString());
        QCOMPARE(InsertThousands(QStringLiteral("-1000"), u'.'), QStringLiteral("-1.000"));
    }

    void extInList_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<bool>("found");
        const QString ascii = QStringLiteral("txt;htm;html;nfo;diz");
        // Leading dots, even several, are dropped and case is ignored. Only a whole list item
        // matches, so "ht" and "htmx" fail. Blanks around items don't count, and an empty
        // extension never matches.
        QTest::newRow("upper with dot") << QStringLiteral(".TXT") << ascii << QStringLiteral(";") << true;
        QTest::newRow("plain") << QStringLiteral("html") << ascii << QStringLiteral(";") << true;
        QTest::newRow("longer ext") << QStringLiteral(".htmx") << ascii << QStringLiteral(";") << false;
        QTest::newRow("prefix only") << QStringLiteral("ht") << ascii << QStringLiteral(";") << false;
        QTest::newRow("blanks removed") << QStringLiteral(".TXT") << QStringLiteral("txt; htm") << QStringLiteral(";") << true;
        QTest::newRow("empty ext") << QString() << QStringLiteral("txt") << QStringLiteral(";") << false;
        QTest::newRow("blank separator") << QStringLiteral("exe") << QStringLiteral("com   exe  bat") << QStringLiteral(" ") << true;
        QTest::newRow("many dots") << QStringLiteral("..diz") << ascii << QStringLiteral(";") << true;
    }

    void extInList()
    {
        QFETCH(QString, ext);
        QFETCH(QString, list);
        QFETCH(QString, sep);
        QFETCH(bool, found);
        // Only the first character of sep is passed.
        QCOMPARE(ExtInList(ext, list, sep[0]), found);
    }

    void deleteFolderRemovesReadOnlyTree()
    {
        TTempProfile profile;
        const QString root = profile.FilePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
        Touch(root + QStringLiteral("/.hidden"));
        Touch(root + QStringLiteral("/sub/deeper/locked.txt"));
        // The file is made read-only, and its folder loses write permission. A recursive delete
        // must still remove both, along with the dot file.
        QFile::setPermissions(root + QStringLiteral("/sub/deeper/locked.txt"), QFileDevice::ReadOwner);
        QFile::setPermissions(root + QStringLiteral("/sub/deeper"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QVERIFY(DeleteFolder(root, true));
        QVERIFY(!QFileInfo::exists(root));
    }

    void deleteFolderKeepsWhatItMayNotTouch()
    {
        TTempProfile profile;
        const QString root = profile.FilePath(QStringLiteral("tree"));
        const QString outside = profile.FilePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/.git")));
        QVERIFY(QDir().mkpath(outside));
        Touch(outside + QStringLiteral("/keep.txt"));
        // A link inside the tree points at a folder outside it.
        QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));

        // Not recursive: the sub-folder stays, so the folder itself cannot go.
        QVERIFY(!DeleteFolder(root, false));
        // With recursion off, DeleteFolder fails and leaves the sub-folder in place.
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/sub")));
        // A folder named ".*" is never entered, so the result is still failure.
        QVERIFY(!DeleteFolder(root, true));
        // With recursion on, .git survives and keeps the root alive, while the sub-folder goes.
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/.git")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/sub")));
        // The link went; what it pointed at did not.
        QVERIFY(!QFileInfo(root + QStringLiteral("/link")).isSymLink());
        // The link itself is removed without being followed.
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    }

    void hintsBelongToTheirOwner()
    {
        const QString tagged = TagText(QStringLiteral("连接到服务器"), 4711);
        // UntagHint gives back the text only to the owner id it was tagged with. Another id or
        // untagged text gives an empty string, and empty text tags to empty.
        QCOMPARE(UntagHint(tagged, 4711), QStringLiteral("连接到服务器"));
        QCOMPARE(UntagHint(tagged, 4712), QString());
        QCOMPARE(UntagHint(QStringLiteral("no tag"), 4711), QString());
        QCOMPARE(TagText(QString(), 4711), QString());
        const QString path = TagText(QStringLiteral("C:\\\\temp"), 9);
        // Backslashes in the text survive the tag round trip.
        QCOMPARE(UntagHint(path, 9), QStringLiteral("C:\\\\temp"));
    }

    void proxyTypesOfferNineSchemes()
    {
        // ProxyNames holds 11 entries, but FillProxyTypes offers only 9.
        QCOMPARE(ProxyNames().size(), 11);
        TProxyTypeList list{{QStringLiteral("stale"), 99}};
        // The list is replaced, not appended to: the stale entry is gone and the ids run from 0 to
        // 8.
        FillProxyTypes(list);
        QCOMPARE(list.size(), 9);
        QCOMPARE(list.first(), qMakePair(QStringLiteral("无"), 0));
        QCOMPARE(list.last(), qMakePair(QStringLiteral("USER RemoteId@RemoteHost FirewallId"), 8));
    }

    void programFoldersFollowTheProfile()
    {
        TTempProfile profile;
        QVERIFY(StartProgramFolders());
        const TProgramFolders &f = ProgramFolders();
        // ProfileFolder follows the temporary profile and ends with '/', while DefaultLogFolder
        // has no trailing slash. Start has already created the log and temp folders.
        QCOMPARE(f.ProfileFolder, profile.Path() + u'/');
        QCOMPARE(f.DefaultLogFolder, profile.Path() + QStringLiteral("/Logs"));
        QVERIFY(f.TempFolder.endsWith(QStringLiteral("/tmp/Tarnel/")));
        QVERIFY(f.ProgramFolder.endsWith(u'/'));
        // The base name of the running test executable.
        QCOMPARE(f.ProgramFileName, QStringLiteral("tst_helpers"));
        QVERIFY(f.DocumentsFolder.endsWith(u'/'));
        QVERIFY(QFileInfo(f.DefaultLogFolder).isDir());
        QVERIFY(QFileInfo(f.TempFolder).isDir());

        Touch(f.TempFolder + QStringLiteral("edited.txt"));
        // RemoveTempFolder also deletes files left inside the folder.
        QVERIFY(RemoveTempFolder());
        QVERIFY(!QFileInfo::exists(f.TempFolder));
    }

    // A tree with a loop through the unique fact, a folder listed twice, a link, names that
    // cannot be used, and a folder below the depth limit.
    void remoteWalk_data()
    {
        using W = TRemoteWalk;
        QTest::addColumn<int>("names");
        QTest::addColumn<QByteArrayList>("listed");
        QTest::addColumn<TKinds>("kinds");
        // Folder paths end with '/', while files, links and unusable names don't. "." and "..",
        // and a name with a line break, are unusable either way.
        const TKinds common{
            {"/r/a/", W::rwFolder},        {"/r/f", W::rwFile},     {"/r/l", W::rwLink},
            {"/r/.", W::rwUnusable},       {"/r/..", W::rwUnusable}, {"/r/c\nd", W::rwUnusable},
            {"/r/z/", W::rwFolder},        {"/r/a/b/", W::rwFolder}, {"/r/a/up/", W::rwLoop},
            {"/r/a/b/deep/", W::rwTooDeep}};
        TKinds local = common, remote = common;
        // A backslash is unusable only for local names; with remote names it is an ordinary file.
        local.insert("/r/x\\y", W::rwUnusable);
        remote.insert("/r/x\\y", W::rwFile);
        // Breadth-first: /r/ queues a and z, then a queues b, which is listed last.
        const QByteArrayList order{"/r/", "/r/a/", "/r/z/", "/r/a/b/"};
        QTest::newRow("local names") << int(W::TNames::Local) << order << local;
        QTest::newRow("remote names") << int(W::TNames::Remote) << order << remote;
    }
    void remoteWalk()
    {
        QFETCH(int, names);
        QFETCH(QByteArrayList, listed);
        QFETCH(TKinds, kinds);
        using N = TRemoteWalk::TName;
        // The second "a" in /r/ is the one entry Sort reports as already seen. "up" carries the
        // root's unique fact "R", so it is a loop. b is two levels below /r/ and is still listed,
        // but "deep" would be a third level and becomes rwTooDeep.
        const QMap<QByteArray, QList<N>> tree{
            {"/r/", {{"a", true, false, "A"}, {"f", false, false, {}}, {"l", false, true, {}}, {".", true, false, {}},
                     {"..", true, false, {}}, {"x\\y", false, false, {}}, {"c\nd", false, false, {}},
                     {"z", true, false, {}}, {"a", true, false, "A"}}},
            {"/r/a/", {{"b", true, false, "B"}, {"up", true, false, "R"}}},
            {"/r/a/b/", {{"deep", true, false, {}}}},
        };
        TRemoteWalk walk(TRemoteWalk::TNames(names), 2);
        walk.Start("/r", "R");
        // Starting the same folder again, this time with its slash, does not list /r/ a second
        // time.
        walk.Start("/r/");
        QByteArrayList order;
        TKinds seen;
        int repeats = 0;
        while (walk.HasNext()) {
            const TRemoteWalk::TFolder folder = walk.Next();
            order << folder.Path;
            for (const N &name : tree.value(folder.Path)) {
                const TRemoteWalk::TKind kind = walk.Sort(folder, name);
                // Folder-like kinds get a trailing '/': "/r/a/up/" as a loop and "/r/a/b/deep/" as
                // too deep.
                const QByteArray path = TRemoteWalk::PathOf(folder, name.Name, kind);
                if (kind == TRemoteWalk::rwSeen)
                    ++repeats;
                else
                    seen.insert(path, kind);
            }
        }
        QCOMPARE(order, listed);
        QCOMPARE(seen, kinds);
        QCOMPARE(repeats, 1);
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
