#pragma once
#include "settingsio.h"
#include "settingsrecords.h"
#include "soundevents.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QVBoxLayout;
class TProxyEditor;
class TMessageLog;
class TNumericEdit;

// The options window: edits copies of the options, the display settings, the file
// associations and the event sounds on thirteen pages. Nothing reaches the caller's records
// before "确定"; the caller takes the copies back from Options(), Display(), CustomExt() and
// Sounds() when exec() accepted.
class TfrmOptions : public QDialog {
    Q_OBJECT

public:
    TfrmOptions(const TOptions &options, const TDisplaySettings &display, const TRegList &customExt,
                const TSoundEvents &sounds, QWidget *parent = nullptr);

    // Plays one event row for the sound page's "播放" and the sound dialog's "测试".
    std::function<bool(const TSoundEvent &row)> OnPlaySound;

    const TOptions &Options() const { return m_options; }
    const TDisplaySettings &Display() const { return m_display; }
    const TRegList &CustomExt() const { return m_customExt; }
    const TSoundEvents &Sounds() const { return m_sounds; }

    void OkClick();

private:
    // The message kinds of the display page, in the order of its kind selector.
    enum TLogKindRow { lkInfoRow, lkCommandRow, lkResponseRow, lkResponseErrRow, lkErrorRow, lkRowCount };
    struct TKindLook {
        QString Prefix;  // without its tab
        qint32 Color = 0;
    };

    void AddPage(const QString &title, QWidget *page);
    static QGroupBox *AddGroup(QVBoxLayout *page, const QString &title);
    enum TArrows { NoArrows, Arrows, WrappingArrows };
    // A whole-number box, with up and down arrows unless NoArrows; answers the widget that
    // holds the box and its arrows, for the layout.
    QWidget *NumberBox(TNumericEdit *&edit, QWidget *parent, const char *name, int minimum, int def, int maximum,
                       TArrows arrows);
    // Labelled whole-number boxes with wrapping arrows, one a row, "秒" after those in seconds,
    // each bound to its option.
    struct TNumberRow {
        TNumericEdit **Edit;
        const char *Name;
        const char *Label;
        int Minimum, Default, Maximum;
        qint32 *Option;
        bool Seconds;
    };
    QGridLayout *NumberRows(QGroupBox *group, std::initializer_list<TNumberRow> rows);
    // Shows an option in its control and puts the control's value back into it on "确定": a
    // plain option is named once, where its control is made. A switch stored as a number is on
    // for any value but 0 and is stored as 1 or 0.
    QCheckBox *Bound(QCheckBox *box, qint32 &option);
    QCheckBox *Bound(QCheckBox *box, bool &option);
    TNumericEdit *Bound(TNumericEdit *edit, qint32 &option);
    QLineEdit *Bound(QLineEdit *edit, QString &option);

    // tfrmoptions_connection.cpp: connection, transfer, file types, file options, log, proxy.
    QWidget *BuildConnectionPage();
    QWidget *BuildTransferPage();
    QWidget *BuildFileTypePage();
    QWidget *BuildFileOptionPage();
    QWidget *BuildLogPage();
    QWidget *BuildProxyPage();
    void StoreConnectionPages();

    // tfrmoptions_tools.cpp: editor and associations, sounds, antivirus, list views, speed,
    // other settings.
    QWidget *BuildEditorPage();
    QWidget *BuildSoundPage();
    QWidget *BuildAntivirusPage();
    QWidget *BuildListViewPage();
    QWidget *BuildSpeedPage();
    QWidget *BuildOtherPage();
    void StoreToolPages();
    void AddAssociation();
    void EditAssociation();
    // Refuses an extension that another row already names; `except` is the row being edited.
    bool AssociationAllowed(const QString &ext, int except);
    void EditSound();
    void ShowSoundRow(int row);

    // tfrmoptions_display.cpp: the message log's and the three lists' appearance.
    QWidget *BuildDisplayPage();
    void StoreDisplayPage();
    TDisplaySettings EditedDisplay() const;  // the display copy with the page's edits
    void ShowLogKind(int kind);
    void RedrawLogSample();
    void ShowListLook(int tab);
    void ChooseLogFont();
    void ChooseListFont();
    void ChooseListColor();

    TOptions m_options;
    std::vector<std::function<void()>> m_bindings;  // each puts one control back into m_options
    TDisplaySettings m_display;
    TRegList m_customExt;
    TSoundEvents m_sounds;
    std::array<TKindLook, lkRowCount> m_kinds;
    std::array<TListDisplay, 3> m_looks;
    int m_lookTab = 0;

    QListWidget *lbPages = nullptr;
    QStackedWidget *m_pages = nullptr;

    // Connection and transfer: the controls that take more than a copy (the others are Bound).
    QLineEdit *eUserEmail = nullptr;
    QCheckBox *ckDirCache = nullptr;
    TNumericEdit *eDirCacheH = nullptr, *eDirCacheM = nullptr, *eDirCacheS = nullptr;
    QRadioButton *rbAutodetect = nullptr, *rbASCII = nullptr, *rbBinary = nullptr;
    QLineEdit *eASCIIType = nullptr;
    QRadioButton *rbOverwrite = nullptr, *rbResume = nullptr, *rbSkip = nullptr;
    QComboBox *cbLogType = nullptr;
    QLineEdit *eLogDir = nullptr;
    TProxyEditor *m_proxy = nullptr;

    // Tools.
    QRadioButton *rbEditorInternal = nullptr, *rbEditorExternal = nullptr;
    QLineEdit *eEditorExternal = nullptr;
    QPushButton *bEditorBrowse = nullptr;
    QTreeWidget *lvEditorAssociate = nullptr;
    QPushButton *bAssocEdit = nullptr, *bAssocDelete = nullptr;
    QCheckBox *ckSound = nullptr;
    QWidget *pSound = nullptr;
    QTreeWidget *lvSound = nullptr;
    QPushButton *bSoundEdit = nullptr, *bSoundDelete = nullptr, *bSoundPlay = nullptr;
    QWidget *pAntivirus = nullptr;
    QLineEdit *eAVType = nullptr;
    struct TListViewBoxes {
        QRadioButton *UseLast = nullptr, *UseFix = nullptr;
        QComboBox *Style = nullptr;
        QCheckBox *Size = nullptr, *Date = nullptr, *Flags = nullptr;
    };
    TListViewBoxes m_localView, m_remoteView;
    QRadioButton *rbULNoLimit = nullptr, *rbULConstant = nullptr, *rbDLNoLimit = nullptr, *rbDLConstant = nullptr;
    TNumericEdit *eULLimit = nullptr, *eDLLimit = nullptr;
    QRadioButton *rbRememberFolder = nullptr, *rbDefaultFolder = nullptr;
    QLineEdit *eDefaultFolder = nullptr;
    QPushButton *bDefaultFolder = nullptr;

    // Display.
    QComboBox *cbDispLogType = nullptr, *cbDispLogColor = nullptr;
    QLineEdit *eDispLogText = nullptr;
    TMessageLog *reLogSample = nullptr;
    QTabBar *tabListLook = nullptr;
    QCheckBox *ckGridLine = nullptr;
    QTreeWidget *lvListSample = nullptr;
};
