// The widget-free parts of the local pane and of editing: deleting to the trash, names for
// rename and new folder, the places of the place box, the program that opens a file and the
// private folder of working copies.
#include "localfileops.h"
#include "places.h"
#include "teditsession.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {
void MakeFile(const QString &path, const QByteArray &content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The trash folders' "files" below `root` that hold an entry named `name`.
bool InTrash(const QString &root, const QString &name)
{
    QDirIterator it(root, {name}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next().contains(QLatin1String("/files/")))
            return true;
    return false;
}

QString Executable(const QString &path)
{
    MakeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}
}  // namespace

class TstLocalFiles : public QObject {
    Q_OBJECT

private slots:
    // A file and a folder with read-only content go to the trash, whence they can be taken
    // back; a link to a folder goes as a link and its target stays; a missing entry fails.
    void deleteToTrash()
    {
        TTempProfile profile;
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QTemporaryDir work;
        const QString w = work.path();
        MakeFile(w + QStringLiteral("/a 文件.txt"));
        MakeFile(w + QStringLiteral("/dir/inner/ro.txt"));
        QFile::setPermissions(w + QStringLiteral("/dir/inner/ro.txt"), QFile::ReadOwner);
        MakeFile(w + QStringLiteral("/target/keep.txt"));
        QVERIFY(QFile::link(w + QStringLiteral("/target"), w + QStringLiteral("/link")));
        const QList<TDeleteOutcome> outcomes =
            DeleteLocal({w + QStringLiteral("/a 文件.txt"), w + QStringLiteral("/dir"), w + QStringLiteral("/link"),
                         w + QStringLiteral("/missing")});
        QCOMPARE(outcomes.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(outcomes[i].Kind, TDeleteOutcome::Trashed);
        QCOMPARE(outcomes[3].Kind, TDeleteOutcome::Failed);
        QVERIFY(!outcomes[3].Error.isEmpty());
        QCOMPARE(QDir(w).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("target")});
        QVERIFY(QFileInfo::exists(w + QStringLiteral("/target/keep.txt")));
        // The trash is the desktop's: below XDG_DATA_HOME, or at the top of the work folder's mount.
        const QString top = QStorageInfo(w).rootPath();
        for (const QString &name : {QStringLiteral("a 文件.txt"), QStringLiteral("dir")})
            QVERIFY2(InTrash(data.path(), name) || InTrash(top + QStringLiteral("/.Trash-%1").arg(getuid()), name),
                     qPrintable(name));
        qunsetenv("XDG_DATA_HOME");
    }

    // A new account without ~/.local/share: the home trash is made as the desktop expects it
    // (folders readable by their user only) and the file lands there, never below the working
    // folder.
    void trashMadeInAFreshHome()
    {
        QTemporaryDir home, work;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(work.path());
        MakeFile(work.filePath(QStringLiteral("gone.txt")), "content");
        const QList<TDeleteOutcome> outcomes = DeleteLocal({work.filePath(QStringLiteral("gone.txt"))});
        QDir::setCurrent(oldCurrent);
        qputenv("HOME", oldHome);
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes[0].Kind, TDeleteOutcome::Trashed);
        const QString trash = home.path() + QStringLiteral("/.local/share/Trash");
        QFile kept(trash + QStringLiteral("/files/gone.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("content"));
        QVERIFY(QFileInfo::exists(trash + QStringLiteral("/info/gone.txt.trashinfo")));
        for (const QString &folder : {QStringLiteral("/.local/share"), QStringLiteral("/.local/share/Trash"),
                                      QStringLiteral("/.local/share/Trash/files")})
        {
            const QFile::Permissions p = QFileInfo(home.path() + folder).permissions();
            QVERIFY2(p.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), qPrintable(folder));
            QVERIFY2(!(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)),
                     qPrintable(folder));
        }
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << QStringLiteral("新 文件夹") << true;
        QTest::newRow("dot file") << QStringLiteral(".hidden") << true;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("up") << QStringLiteral("..") << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("empty") << QString() << false;
    }

    // Rename and new folder take plain names only and never replace an existing entry.
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        QTemporaryDir work;
        MakeFile(work.filePath(QStringLiteral("old.txt")), "old");
        QString error;
        QCOMPARE(RenameLocal(work.path(), QStringLiteral("old.txt"), name, error), usable);
        QCOMPARE(error.isEmpty(), usable);
        QCOMPARE(QFileInfo::exists(work.filePath(QStringLiteral("old.txt"))), !usable);
        QTemporaryDir other;
        QCOMPARE(MakeLocalFolder(other.path(), name, error), usable);
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), usable ? 1 : 0);
    }

    void noOverwrite()
    {
        QTemporaryDir work;
        MakeFile(work.filePath(QStringLiteral("a.txt")), "a");
        MakeFile(work.filePath(QStringLiteral("b.txt")), "b");
        QDir(work.path()).mkdir(QStringLiteral("empty"));
        QString error;
        QVERIFY(!RenameLocal(work.path(), QStringLiteral("a.txt"), QStringLiteral("b.txt"), error));
        QVERIFY(error.contains(QStringLiteral("已存在")));
        QVERIFY(!RenameLocal(work.path(), QStringLiteral("a.txt"), QStringLiteral("empty"), error));
        QVERIFY(!MakeLocalFolder(work.path(), QStringLiteral("b.txt"), error));
        QFile b(work.filePath(QStringLiteral("b.txt")));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), QByteArray("b"));
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("a.txt"))));
    }

    // Bookmarks whose folders exist, with or without a label; the place of a path is the
    // closest one that holds it.
    void places()
    {
        QTemporaryDir work;
        const QString w = work.path();
        QVERIFY(QDir().mkpath(w + QStringLiteral("/项目 一")));
        QVERIFY(QDir().mkpath(w + QStringLiteral("/music")));
        MakeFile(w + QStringLiteral("/bookmarks"),
                 QUrl::fromLocalFile(w + QStringLiteral("/项目 一")).toEncoded() + " 工作\n"
                     + QUrl::fromLocalFile(w + QStringLiteral("/music")).toEncoded() + "\n"
                     + QUrl::fromLocalFile(w + QStringLiteral("/gone")).toEncoded() + " 没了\n"
                     + "sftp://host/x remote\n");
        const QList<TPlace> marks = ReadBookmarkFile(w + QStringLiteral("/bookmarks"));
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].Caption, QStringLiteral("工作"));
        QCOMPARE(marks[0].Path, w + QStringLiteral("/项目 一/"));
        QCOMPARE(marks[1].Caption, QStringLiteral("music"));

        const QList<TPlace> all = FileManagerPlaces(w, w + QStringLiteral("/bookmarks"));
        QCOMPARE(all[0].Path, w + u'/');
        QCOMPARE(all[1].Path, QStringLiteral("/"));
        QCOMPARE(PlaceOf(all, w + QStringLiteral("/项目 一/sub/")), 2);
        QCOMPARE(PlaceOf(all, w + QStringLiteral("/music")), 3);
        QCOMPARE(PlaceOf(all, w + QStringLiteral("/musical/")), 0);
        QCOMPARE(PlaceOf(all, QStringLiteral("/usr/")), 1);
    }

    // The last association of the extension whose program exists; a missing one is asked
    // about and Cancel ends the command; then the default editor; then the internal editor
    // for text and the desktop's opener for the rest.
    void chooseEditor()
    {
        QTemporaryDir work;
        const QString w = work.path();
        const QString viewer = Executable(w + QStringLiteral("/my viewer"));
        const QString missing = w + QStringLiteral("/nowhere");
        MakeFile(w + QStringLiteral("/a.txt"), "text\n");
        MakeFile(w + QStringLiteral("/b.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        const QStringList assoc{QStringLiteral("txt;log=") + viewer, QStringLiteral("TXT=") + missing};
        QStringList asked;
        auto answer = [&asked](bool ok) {
            return [&asked, ok](const QString &program) {
                asked << program;
                return ok;
            };
        };
        std::optional<TEditorChoice> c = ChooseEditor(w + QStringLiteral("/a.txt"), assoc, u'=', {}, answer(true));
        QVERIFY(c);
        QCOMPARE(c->Kind, TEditorChoice::ExternalProgram);
        QCOMPARE(c->Program, viewer);
        QCOMPARE(asked, QStringList{missing});
        QVERIFY(!ChooseEditor(w + QStringLiteral("/a.txt"), assoc, u'=', {}, answer(false)));

        c = ChooseEditor(w + QStringLiteral("/a.txt"), {}, u'=', QStringLiteral("*builtin"), {});
        QCOMPARE(c->Kind, TEditorChoice::Internal);
        c = ChooseEditor(w + QStringLiteral("/b.png"), {}, u'=', QString(), {});
        QCOMPARE(c->Kind, TEditorChoice::DesktopOpener);
        c = ChooseEditor(w + QStringLiteral("/b.png"), {}, u'=', QStringLiteral("gimp --new-instance"), {});
        QCOMPARE(c->Kind, TEditorChoice::ExternalProgram);
        QCOMPARE(c->Program, QStringLiteral("gimp --new-instance"));

        QVERIFY(ProgramExists(viewer));
        QVERIFY(ProgramExists(QStringLiteral("sh -c true")));
        QVERIFY(!ProgramExists(missing));
        QVERIFY(!ProgramExists(QStringLiteral("no-such-program-here")));
    }

    // A working copy stays inside the private folder whatever the server calls the file, and
    // each copy has a sub-folder of its own.
    void workingFiles()
    {
        TTempProfile profile;
        QString folder;
        {
            TEditFolder edit;
            for (const char *bad : {"", ".", "..", "../x", "a/b", "..\\x"})
                QVERIFY2(edit.NewWorkingFile(bad).isEmpty(), bad);
            const QString first = edit.NewWorkingFile("notes.txt");
            const QString second = edit.NewWorkingFile("notes.txt");
            folder = edit.Path();
            QVERIFY(!first.isEmpty());
            QVERIFY(first != second);
            for (const QString &file : {first, second})
                QCOMPARE(QFileInfo(QFileInfo(file).path()).path(), folder);
            QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
                     QFile::Permissions());
            MakeFile(first);
            edit.Discard(first);
            QVERIFY(!QFileInfo::exists(QFileInfo(first).path()));
        }
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(TstLocalFiles)
#include "tst_localfiles.moc"
