/*
 * Tests TSettingsStore and the functions that load and save options, window, editor, display,
 * sound and text-list settings, all against an INI file inside a TTempProfile. A test either
 * writes the INI text by hand with WriteIni and opens a store on that file, or calls
 * StartProgramFolders and lets a default-built store resolve to Tarnel.ini in the profile. Values
 * are checked through OpenKey, the Read and Write calls and CloseKey, or through the Load and Save
 * functions, which fill a record the test has set up first. Round trips save through one store and
 * reload through a second store on the same file.
 */
#include "pc1.h"
#include "programfolders.h"
#include "settingsio.h"
#include "soundevents.h"
#include "tsettingsstore.h"
#include "ttempprofile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

namespace {
// Writes an INI file by hand, as another program (or a user) would leave it.
QString WriteIni(const TTempProfile &profile, const QByteArray &text)
{
    // qFatal ends the whole test program, not only the current test, and a short write counts as a
    // failure.
    const QString name = profile.FilePath(QStringLiteral("Tarnel.ini"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write the INI file");
    return name;
}
}  // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    // 4278190088 is 0xFF000008, above the qint32 range, so it is taken as that bit pattern, a
    // negative qint32; 4294967296 is 2^32, one past the widest 32-bit value, so it is refused like
    // the text, empty and list rows, and the field keeps 7.
    void integerReads_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint32>("value");

        QTest::newRow("decimal") << QByteArray("60") << true << 60;
        QTest::newRow("negative") << QByteArray("-25") << true << -25;
        QTest::newRow("hex") << QByteArray("0x10") << true << 16;
        QTest::newRow("unsigned 32-bit") << QByteArray("4278190088") << true << qint32(0xFF000008);
        QTest::newRow("too wide") << QByteArray("4294967296") << false << 7;
        QTest::newRow("text") << QByteArray("abc") << false << 7;
        QTest::newRow("empty") << QByteArray("") << false << 7;
        QTest::newRow("list") << QByteArray("1, 2") << false << 7;
    }

    void integerReads()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, read);
        QFETCH(qint32, value);
        TTempProfile profile;
        TSettingsStore store(WriteIni(profile, "[Options]\nValue=" + stored + "\n"));
        QVERIFY(store.OpenKey(kOptionsKey, false));
        qint32 field = 7;  // a mistyped or missing value keeps the field
        QCOMPARE(store.ReadInteger(QStringLiteral("Value"), field), read);
        QCOMPARE(field, value);
        // A missing name returns false and leaves the value from the first read untouched.
        QCOMPARE(store.ReadInteger(QStringLiteral("Missing"), field), false);
        QCOMPARE(field, value);
    }

    void keysValuesAndDefaults()
    {
        TTempProfile profile;
        TSettingsStore store(profile.FilePath(QStringLiteral("Tarnel.ini")));
        QCOMPARE(store.FileName(), profile.FilePath(QStringLiteral("Tarnel.ini")));
        // OpenKey with false fails on a key that does not exist yet; with true it creates the key.
        QVERIFY(!store.OpenKey(QStringLiteral("Options/Sound/0"), false));
        QVERIFY(store.OpenKey(QStringLiteral("Options/Sound/0"), true));
        store.WriteInteger(QStringLiteral("Type"), 2);
        // The comma in the file name comes back as one whole string, not as a list.
        store.WriteString(QStringLiteral("Filename"), QStringLiteral("/tmp/a, b.wav"));
        store.WriteDefault(QStringLiteral("="));
        // The default value written by WriteDefault is not among the names, and Filename is listed
        // before Type although Type was written first.
        QCOMPARE(store.ValueNames(), QStringList({QStringLiteral("Filename"), QStringLiteral("Type")}));
        QString text;
        QVERIFY(store.ReadDefault(text));
        QCOMPARE(text, QStringLiteral("="));
        QVERIFY(store.ReadString(QStringLiteral("Filename"), text));
        QCOMPARE(text, QStringLiteral("/tmp/a, b.wav"));
        store.DeleteValue(QStringLiteral("Type"));
        QVERIFY(!store.ValueExists(QStringLiteral("Type")));
        store.CloseKey();
        // Sync has to report success before the key checks below.
        QVERIFY(store.Sync());

        QVERIFY(store.KeyExists(QStringLiteral("Options")));
        QVERIFY(store.KeyExists(QStringLiteral("Options/Sound")));
        // Options held nothing but Sound, and after this delete Options is reported missing as
        // well.
        store.DeleteKey(QStringLiteral("Options/Sound"));
        QVERIFY(!store.KeyExists(QStringLiteral("Options/Sound/0")));
        QVERIFY(!store.KeyExists(QStringLiteral("Options")));
        store.DeleteKey(QString());  // never "everything"
    }

    void unwritableStoreCreatesNoKeys()
    {
        TTempProfile profile;
        // The folder of the INI file is a plain file: nothing can be written there.
        const QString notAFolder = WriteIni(profile, "x");
        TSettingsStore store(notAFolder + QStringLiteral("/Tarnel.ini"));
        // Creating a key in that store fails, and SaveOptions must not leave an Options key behind
        // either.
        QVERIFY(!store.OpenKey(kOptionsKey, true));
        SaveOptions(store, TOptions());
        QVERIFY(!store.KeyExists(kOptionsKey));
    }

    void optionsWithoutKeyKeepDefaultsAndFirstSaveWritesAll()
    {
        TTempProfile profile;
        StartProgramFolders();
        TSettingsStore store;
        // After StartProgramFolders the default-built store resolves to Tarnel.ini inside the
        // temporary profile.
        QCOMPARE(store.FileName(), profile.FilePath(QStringLiteral("Tarnel.ini")));
        TProgramFolders folders;
        folders.DocumentsFolder = QStringLiteral("/home/u/Documents/");
        folders.DefaultLogFolder = QStringLiteral("/p/Logs");
        // DefaultOptions takes the local and log folders from the given folders, so the expected
        // values do not depend on the machine running the test.
        const TOptions defaults = DefaultOptions(folders);
        QCOMPARE(defaults.LocalFolder, QStringLiteral("/home/u/Documents/"));
        QCOMPARE(defaults.LogFolder, QStringLiteral("/p/Logs"));

        TOptions options = defaults;
        // No Options key exists yet, so loading leaves every default in place.
        LoadOptions(store, options);
        QVERIFY(options == defaults);
        SaveOptions(store, options);
        QVERIFY(store.OpenKey(kOptionsKey, false));
        // The first save writes a value for every option, 56 names in all; adding or dropping a
        // saved option changes this count.
        QCOMPARE(store.ValueNames().size(), 56);
        store.CloseKey();

        // Every field goes out and comes back, the converted ones included.
        TOptions changed = defaults;
        changed.ConnTimeout = 11;
        changed.ReuseConnections = 0;
        changed.VerifyTransfers = 0;
        changed.ASCIIType = QStringLiteral("txt;c,h");
        changed.UseSound = true;
        changed.UseAntiVirus = true;
        changed.AVOnlyTypes = false;
        changed.FtpProxyPassword = QStringLiteral("秘密pw");
        changed.DirCacheEnabled = true;
        changed.DirCacheHours = 2;
        changed.DirCacheMinutes = 59;
        changed.DirCacheSeconds = 7;
        changed.UploadLimitOn = true;
        changed.UploadSpeedLimit = 40;
        changed.DownloadSpeedLimit = 25;
        changed.RememberFolder = !defaults.RememberFolder;
        changed.DefaultFolder = QStringLiteral("/srv/ftp");
        changed.RemoteLastVisibleColumn = 3;
        SaveOptions(store, changed);
        // A second store on the same file reads what the first one wrote.
        TSettingsStore reopened;
        TOptions loaded = defaults;
        LoadOptions(reopened, loaded);
        QVERIFY(loaded == changed);
    }

    void optionConversions()
    {
        TTempProfile profile;
        TSettingsStore store(WriteIni(profile,
                                      "[Options]\n"
                                      "UploadSpeedLimit=-25\n"
                                      "DownloadSpeedLimit=-2147483648\n"
                                      "DirectoryCache=16777520\n"  // bytes 1, 0, 1, 48
                                      "DefaultFolder=*/data/last\n"
                                      "UseAntiVirus=2\n"
                                      "UserEmail=\n"
                                      "FtpProxyPassword=" + EncryptPassword("proxy pw") + "\n"));
        TOptions options;
        options.UseAntiVirus = true;
        // The comment on DirectoryCache gives its bytes from the top: 16777520 is 0x01000130, so
        // the flag is 1, hours 0, minutes 1 and seconds 0x30, which is 48.
        LoadOptions(store, options);
        // A negative limit loads as a limit that is off with its absolute value: -25 gives off and
        // 25, and -2147483648 has no positive qint32, so it gives the maximum, 2147483647.
        QCOMPARE(options.UploadLimitOn, false);
        QCOMPARE(options.UploadSpeedLimit, 25);
        QCOMPARE(options.DownloadLimitOn, false);
        QCOMPARE(options.DownloadSpeedLimit, std::numeric_limits<qint32>::max());
        QCOMPARE(options.DirCacheEnabled, true);
        QCOMPARE(options.DirCacheHours, 0);
        QCOMPARE(options.DirCacheMinutes, 1);
        QCOMPARE(options.DirCacheSeconds, 48);
        // A leading * on DefaultFolder turns RememberFolder on and is stripped from the folder.
        QCOMPARE(options.RememberFolder, true);
        QCOMPARE(options.DefaultFolder, QStringLiteral("/data/last"));
        // UseAntiVirus=2 loads as UseAntiVirus false and AVOnlyTypes true, and an empty UserEmail
        // loads as AnonymousPlaceholder().
        QCOMPARE(options.UseAntiVirus, false);
        QCOMPARE(options.AVOnlyTypes, true);
        QCOMPARE(options.UserEmail, AnonymousPlaceholder());
        QCOMPARE(options.FtpProxyPassword, QStringLiteral("proxy pw"));

        // Saving turns the loaded fields back into their stored form: an off limit of 25 is
        // written as -25 again, and RememberFolder puts the * back in front of the folder.
        SaveOptions(store, options);
        QVERIFY(store.OpenKey(kOptionsKey, false));
        qint32 value = 0;
        QVERIFY(store.ReadInteger(QStringLiteral("UploadSpeedLimit"), value));
        QCOMPARE(value, -25);
        QString text;
        QVERIFY(store.ReadString(QStringLiteral("DefaultFolder"), text));
        QCOMPARE(text, QStringLiteral("*/data/last"));
        QVERIFY(store.ReadString(QStringLiteral("FtpProxyPassword"), text));
        QCOMPARE(text.toLatin1(), EncryptPassword("proxy pw"));  // never in clear
    }

    void cacheValueMissingMeansOff()
    {
        TTempProfile profile;
        // No DirectoryCache value is stored, so the cache fields are reset rather than kept, and
        // an empty DefaultFolder turns RememberFolder off.
        TSettingsStore store(WriteIni(profile, "[Options]\nDefaultFolder=\nUploadSpeedLimit=0\n"));
        TOptions options;
        options.DirCacheEnabled = true;
        options.DirCacheSeconds = 5;
        options.RememberFolder = true;
        LoadOptions(store, options);
        QCOMPARE(options.DirCacheEnabled, false);
        QCOMPARE(options.DirCacheSeconds, 0);
        QCOMPARE(options.RememberFolder, false);
        QCOMPARE(options.DefaultFolder, QString());
        QCOMPARE(options.UploadLimitOn, true);  // 0 reads as a limit that is on
        QCOMPARE(options.UploadSpeedLimit, 0);
    }

    void windowEditorAndDisplaySettings()
    {
        TTempProfile profile;
        // ListViewMode 258 is 0x0102: its low byte, 2, is the local view style and its next byte,
        // 1, is the remote one.
        TSettingsStore store(WriteIni(profile,
                                      "[Settings]\nListViewMode=258\nVS=350\nEWordWrap=0\n"
                                      "[Options]\nDisplay\\LogInfoText=~\nDisplay\\LogErrorText=\"!\\t\\t\"\n"
                                      "Display\\LVUploadColor=255\n"));
        TSettings settings;
        LoadSettings(store, settings);
        QCOMPARE(settings.LocalViewStyle, 2);
        QCOMPARE(settings.RemoteViewStyle, 1);
        QCOMPARE(settings.VS, 350);
        TEditorSettings editor;
        LoadEditorSettings(store, editor);
        QCOMPARE(editor.EWordWrap, false);
        // EFontName is not stored, so it keeps its default.
        QCOMPARE(editor.EFontName, QStringLiteral("Ms Sans Serif"));
        TDisplaySettings display;
        LoadDisplaySettings(store, display);
        // Log texts load with one trailing tab: ~ becomes ~ and a tab, and the quoted text with
        // two \t escapes becomes ! and a single tab.
        QCOMPARE(display.LogInfoText, QStringLiteral("~\t"));
        QCOMPARE(display.LogErrorText, QStringLiteral("!\t"));
        QCOMPARE(display.LVUpload.Color, 255);
        // LVQueue has no stored color, so it gets clWindow.
        QCOMPARE(display.LVQueue.Color, clWindow);

        SaveDisplaySettings(store, display);
        QVERIFY(store.OpenKey(kDisplayKey, false));
        QString text;
        QVERIFY(store.ReadString(QStringLiteral("LogErrorText"), text));
        // The saved text drops the trailing tab that loading added, so ! goes back out alone.
        QCOMPARE(text, QStringLiteral("!"));
        store.CloseKey();

        // A negative window position has to survive the round trip too.
        settings.X = -5;
        SaveSettings(store, settings);
        editor.EFontStyle = 5;
        SaveEditorSettings(store, editor);  // the same key: neither record loses values
        TSettings settingsBack;
        TEditorSettings editorBack;
        LoadSettings(store, settingsBack);
        LoadEditorSettings(store, editorBack);
        QVERIFY(settingsBack == settings);
        QVERIFY(editorBack == editor);
    }

    void soundRows()
    {
        TTempProfile profile;
        TSettingsStore store(WriteIni(profile,
                                      "[Options]\nSound\\1\\Type=1\nSound\\1\\System=7\n"
                                      "Sound\\4\\Type=2\nSound\\4\\Filename=/snd/done.wav\n"));
        TSoundEvents rows = DefaultSoundEvents();
        QCOMPARE(rows[seProgramStart].Name, QStringLiteral("程序启动"));
        QCOMPARE(rows[seTransferError].Name, QStringLiteral("传出错误"));
        rows[seError].Type = 2;  // loading resets every row first
        LoadSounds(store, rows);
        // seError has no stored row, so the reset leaves it at its default.
        QCOMPARE(rows[seError], DefaultSoundEvents()[seError]);
        QCOMPARE(rows[seConnected].Type, 1);
        // Sound\1 is the seConnected row, and System 7 maps to the alias SystemDefault; 2 and 4
        // check two other indexes of the sound tables.
        QCOMPARE(SystemSoundAlias(rows[seConnected].System), QStringLiteral("SystemDefault"));
        QCOMPARE(SystemSoundName(rows[seConnected].System), QStringLiteral("系统.默认"));
        QCOMPARE(SystemSoundAlias(2), QStringLiteral("SystemExclamation"));
        QCOMPARE(SystemSoundListItem(4), QStringLiteral("Question"));
        QCOMPARE(rows[seTransferDone].Filename, QStringLiteral("/snd/done.wav"));

        rows[seConnected].Type = 0;  // no sound, no file: the key goes with its "System" 7
        rows[seDisconnected].System = 3;
        rows[seDisconnected].Type = 1;
        SaveSounds(store, rows);
        // Sound\1 is gone because its row now has Type 0 and no file, while Sound\2 is written for
        // seDisconnected with Type 1.
        QVERIFY(!store.KeyExists(kSoundKey + u'1'));
        QVERIFY(store.KeyExists(kSoundKey + u'2'));
        TSoundEvents expected = rows;
        // The dropped row loads back as its default.
        expected[seConnected] = DefaultSoundEvents()[seConnected];
        TSoundEvents back;
        LoadSounds(store, back);
        QVERIFY(back == expected);
    }

    void textLists()
    {
        TTempProfile profile;
        StartProgramFolders();
        TSettingsStore store;
        TRegList ext{u'=', {QStringLiteral("txt=/usr/bin/gedit"), QStringLiteral("c=/usr/bin/kate")}};
        SaveRegList(store, kCustomExtKey, ext);
        TRegList extBack{u'=', {QStringLiteral("stale")}};
        // Loading replaces the stale entry; the entries come back with c before txt although txt
        // was saved first.
        LoadRegList(store, kCustomExtKey, extBack);
        QCOMPARE(extBack.Separator, QChar(u'='));
        QCOMPARE(extBack.Entries, QStringList({QStringLiteral("c=/usr/bin/kate"), QStringLiteral("txt=/usr/bin/gedit")}));

        TRegList history;
        for (int i = 0; i < 25; ++i)
            history.Entries.append(QStringLiteral("host%1.example").arg(i));
        SaveRegList(store, kHostHistoryKey, history);
        TSettingsStore reopened;
        TRegList historyBack;
        LoadRegList(reopened, kHostHistoryKey, historyBack);
        QCOMPARE(historyBack.Separator, QChar());
        // 25 entries are saved, and only the first kRegListMax of them load back, with no
        // separator.
        QCOMPARE(historyBack.Entries, history.Entries.mid(0, kRegListMax));

        // Saving replaces the whole key: fewer entries leave no old ones behind.
        SaveRegList(store, kHostHistoryKey, TRegList{QChar(), {QStringLiteral("only")}});
        LoadRegList(store, kHostHistoryKey, historyBack);
        QCOMPARE(historyBack.Entries, QStringList({QStringLiteral("only")}));

        TRegList missing{QChar(), {QStringLiteral("stale")}};
        // A list with no key loads empty instead of keeping its stale entry.
        LoadRegList(store, QStringLiteral("NoSuchList"), missing);
        QVERIFY(missing.Entries.isEmpty());
    }

    void iniFileIsOwnerOnly()
    {
        TTempProfile profile;
        StartProgramFolders();
        TSettingsStore store;
        SaveOptions(store, TOptions());
        const QFileInfo info(profile.FilePath(QStringLiteral("Tarnel.ini")));
        QVERIFY(info.exists());
        // After a save, the INI file must have no read or write bit for group or others.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
