#pragma once
#include "edittext.h"
#include "settingsrecords.h"

#include <QtCore/QRect>
#include <QtWidgets/QMainWindow>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTimer;
class TFindDialog;
class TSettingsStore;

// The text editor window for local files and working copies of remote files. One window,
// made once and shown for each file; a window of its own beside the main window.
class TfrmEditor : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmEditor(TSettingsStore &store, QWidget *parent = nullptr);
    ~TfrmEditor() override;

    QString FileName;
    // Local mode saves; remote mode saves and has the main window upload the copy.
    void SetLocalMode(bool local);
    bool LocalMode() const { return m_local; }
    // Loads FileName and shows the window; false, with a message, when it cannot be read. A
    // large file fills the editor in slices between events, read-only until it is all there.
    bool OpenFile();
    bool Loading() const { return !m_loading.isEmpty(); }
    bool SavedSinceUpload() const { return m_savedSinceUpload; }
    void ClearSavedSinceUpload() { m_savedSinceUpload = false; }
    // Closes as "退出(&X)" does, asking about unsaved changes.
    void RequestClose();
    const TTextFormat &Format() const { return m_format; }
    const TEditorSettings &Settings() const { return m_settings; }

signals:
    void OnSave(TfrmEditor *editor);
    void OnEditorClosed(TfrmEditor *editor);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *AddAction(QMenu *menu, const char *name, const QString &caption, const QKeySequence &keys,
                       const QString &hint = {});
    void CreateMenus();
    void CreateStatusBar();
    void ApplySettings();
    void PlaceWindow();
    bool Save();
    void LoadSlice();
    void StopLoading();
    void mSaveClick();
    void mFontClick();
    void mWordWrapClick(bool on);
    void mGoToLineClick();
    void UpdateCaretPosition();
    void UpdateChangeMark();
    void UpdateKeyLabels();

    TSettingsStore &m_store;
    TEditorSettings m_settings;
    TTextFormat m_format;
    bool m_local = true;
    bool m_savedSinceUpload = false;
    QString m_loading;        // the text still to be put into the editor, slice by slice
    qsizetype m_loadedUpTo = 0;
    QTimer *m_loadTimer = nullptr;
    QRect m_normalBounds;  // the bounds before the last maximise
    qint64 m_hintOwner;

    QPlainTextEdit *reEditor = nullptr;
    QAction *mSave = nullptr, *mWordWrap = nullptr;
    QLabel *m_hint = nullptr, *m_position = nullptr, *m_changed = nullptr, *m_encoding = nullptr;
    QLabel *m_caps = nullptr, *m_num = nullptr, *m_ins = nullptr;
    TFindDialog *m_find = nullptr;
};
