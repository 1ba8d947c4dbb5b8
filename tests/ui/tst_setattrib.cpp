// The permission window: presets from mode texts and listing permission texts, and the
// value box following the boxes, driven by object names.
#include "tfrmsetattrib.h"
#include "uitest.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {
// Tests TfrmSetAttrib through its controls' object names: the titles and accessible names, how a
// mode text or a listing's permission text preset sets the boxes and the value box, and how later
// box clicks and typing reach the value box and ModeText. After a preset, three views must agree:
// the eValue text, the boxes as Checked reads them, and ModeText. kBoxes lists the nine boxes in
// the order Checked reads them: three per group, and within a group R, W, E.
const char *const kBoxes[9] = {"ck_O_R", "ck_O_W", "ck_O_E", "ck_G_R", "ck_G_W",
                               "ck_G_E", "ck_P_R", "ck_P_W", "ck_P_E"};

// The nine boxes as the mode they show, read box by box.
QString Checked(QWidget *w)
{
    QString mode;
    // Each group of three boxes becomes one digit: box b of the group adds 4 >> b, so R adds 4, W
    // 2 and E 1. With ck_O_R and ck_O_E checked and ck_O_W clear, the first digit is 4 + 1 = 5.
    for (int g = 0; g < 3; ++g) {
        int digit = 0;
        for (int b = 0; b < 3; ++b)
            if (Find<QCheckBox>(w, kBoxes[g * 3 + b])->isChecked())
                digit += 4 >> b;
        mode += QString::number(digit);
    }
    return mode;
}
}  // namespace

class TstSetAttrib : public QObject {
    Q_OBJECT

private slots:
    void labels()
    {
        TfrmSetAttrib d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Tarnel UNIX 文件标记"));
        for (const char *name : kBoxes) {
            auto *box = Find<QCheckBox>(&d, name);
            QVERIFY(box);
            // Each box's accessible name is its group box's title, a blank, then its own text. The
            // cast assumes the box's direct parent is the QGroupBox.
            QCOMPARE(box->accessibleName(), qobject_cast<QGroupBox *>(box->parent())->title() + u' ' + box->text());
        }
        QCOMPARE(Find<QCheckBox>(&d, "ck_G_W")->text(), QStringLiteral("写入"));
        auto *value = Find<QLineEdit>(&d, "eValue");
        QCOMPARE(value->accessibleName(), QStringLiteral("数值"));
        // Any one label that has eValue as its buddy and carries the legend is enough.
        bool buddied = false;
        for (const QLabel *l : d.findChildren<QLabel *>())
            buddied |= l->buddy() == value && l->text() == QStringLiteral("( 1 = 执行，2 = 写入，4 = 读取 )");
        QVERIFY(buddied);
        QCOMPARE(Find<QAbstractButton>(&d, "Button1")->text(), QStringLiteral("设置属性"));
        QCOMPARE(Find<QAbstractButton>(&d, "Button2")->text(), QStringLiteral("取消"));
        // A fresh window shows no permission bits at all.
        QCOMPARE(value->text(), QStringLiteral("000"));
    }

    void preset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromListing");  // a listing's permission text, else a mode text
        QTest::addColumn<QString>("shown");

        // A mode text is read digit by digit into three places. Too few digits are padded with 0
        // ("75" gives 750), and digits past the third are dropped ("1777" gives 177).
        QTest::newRow("mode 755") << "755" << false << "755";
        QTest::newRow("mode 75 reads as 750") << "75" << false << "750";
        QTest::newRow("mode of letters") << "abc" << false << "000";
        // Each place stands alone: 8 gives 0, 9 gives 1 and 4 stays 4, so "894" shows 014.
        QTest::newRow("8 clears, 9 is execute") << "894" << false << "014";
        QTest::newRow("mode 1777 keeps three digits") << "1777" << false << "177";
        QTest::newRow("other digits than ascii") << QStringLiteral("٧55") << false << "055";
        // Listing rows hold a ten-character text whose first character is the entry type. Each
        // later trio maps r, w and x to 4, 2 and 1.
        QTest::newRow("file") << "-rwxr-xr-x" << true << "755";
        QTest::newRow("folder") << "drw-r-----" << true << "640";
        QTest::newRow("link") << "lrwxrwxrwx" << true << "777";
        // s and t count as execute and S and T do not, so "-rwSr-Sr-T" is rw-, r--, r-- and gives
        // 644.
        QTest::newRow("set-id and sticky with execute") << "-rwsr-sr-t" << true << "755";
        QTest::newRow("set-id and sticky without execute") << "-rwSr-Sr-T" << true << "644";
        // In these rows, a listing text that is rejected (wrong letter, wrong place, or nine or
        // eleven characters) leaves every place at 0.
        QTest::newRow("sticky in the owner's place") << "-rwtr-xr-x" << true << "000";
        QTest::newRow("unknown letter") << "-rwxr-xr-q" << true << "000";
        QTest::newRow("ACL mark makes 11") << "-rw-r--r--+" << true << "000";
        QTest::newRow("nine characters") << "rwxr-xr-x" << true << "000";
        QTest::newRow("empty") << "" << true << "000";
    }

    void preset()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromListing);
        QFETCH(QString, shown);
        TfrmSetAttrib d;
        Find<QCheckBox>(&d, "ck_P_W")->click();  // a click before the preset must not survive it
        // Listing rows pass through ModeFromAttributes first, so both kinds of row end in the same
        // three checks.
        d.SetModeText(fromListing ? ModeFromAttributes(text) : text);
        QCOMPARE(Find<QLineEdit>(&d, "eValue")->text(), shown);
        QCOMPARE(Checked(&d), shown);
        QCOMPARE(d.ModeText(), shown);
    }

    void boxesAndValue_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("clicks");  // box names, blank-separated
        QTest::addColumn<QString>("typed");  // null: nothing typed
        QTest::addColumn<QString>("shownAfterClicks");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("handedBack");

        QTest::newRow("clear owner write") << "755" << "ck_O_W" << QString() << "555" << "555"
                                           << "Button1" << "555";
        // Starting from 000, ck_O_R adds 4, ck_G_W adds 2, and ck_P_E plus ck_P_R add 1 + 4, which
        // gives 425.
        QTest::newRow("every group") << "000" << "ck_O_R ck_G_W ck_P_E ck_P_R" << QString()
                                     << "425" << "425" << "Button1" << "425";
        QTest::newRow("click twice") << "644" << "ck_G_E ck_G_E" << QString() << "644" << "644"
                                     << "Button1" << "644";
        // A typed value is handed back unchanged on accept, even with four digits, and the boxes
        // stay as the clicks left them.
        QTest::newRow("typed value taken as it is") << "755" << "" << "1777" << "755" << "755"
                                                    << "Button1" << "1777";
        QTest::newRow("typing after a click wins") << "755" << "ck_P_R" << "1777" << "751" << "751"
                                            << "Button1" << "1777";
        QTest::newRow("cancel") << "755" << "ck_O_W" << QString() << "555" << "555" << "Button2"
                                << QString();
    }

    void boxesAndValue()
    {
        QFETCH(QString, preset);
        QFETCH(QString, clicks);
        QFETCH(QString, typed);
        QFETCH(QString, shownAfterClicks);
        QFETCH(QString, boxes);
        QFETCH(QString, button);
        QFETCH(QString, handedBack);
        TfrmSetAttrib d;
        d.show();
        d.SetModeText(preset);
        auto *value = Find<QLineEdit>(&d, "eValue");
        // A blank clicks column splits into no names, so there are no clicks.
        for (const QString &name : clicks.split(u' ', Qt::SkipEmptyParts))
            Find<QCheckBox>(&d, qPrintable(name))->click();
        QCOMPARE(value->text(), shownAfterClicks);
        QCOMPARE(d.ModeText(), preset);  // clicks change the shown value only
        // A null typed column means the value box keeps what the clicks made it. Otherwise it is
        // cleared and the text is typed key by key.
        if (!typed.isNull()) {
            value->clear();
            QTest::keyClicks(value, typed);
            QCOMPARE(Checked(&d), boxes);  // typing leaves the boxes alone
        }
        QCOMPARE(Checked(&d), boxes);
        Click(&d, qPrintable(button));
        // On cancel, only the rejected result is checked; ModeText is not read.
        if (handedBack.isNull()) {
            QCOMPARE(d.result(), int(QDialog::Rejected));
        } else {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.ModeText(), handedBack);
        }
    }
};

QTEST_MAIN(TstSetAttrib)
#include "tst_setattrib.moc"
