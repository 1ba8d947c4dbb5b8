/*
 * Implements a main-window text editor for one file at a time. OpenFile decodes the file's bytes,
 * remembers their format, and feeds the text in slices through a zero-interval timer, with the
 * editor read-only and undo off meanwhile. StopLoading ends every load and clears the modified
 * flag. Save encodes the text back to the same format and replaces the file as a whole, mSaveClick
 * emits OnSave after a successful save, and closeEvent offers to save, stores the window placement
 * and emits OnEditorClosed. Status tips carry a number unique to each editor, so its hint panel
 * shows only its own hints.
 */
#include "tfrmeditor.h"

#include "helpers.h"
#include "keylocks.h"
#include "optionspage.h"
#include "settingsio.h"
#include "tfindreplace.h"
#include "tsettingsstore.h"
#include "uistyle.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStatusBar>

namespace {
qint64 NextHintOwner()
{
    // Shared by all editors: each constructor takes the next number, so no two editors share a
    // hint owner.
    static qint64 counter = 1000000;  // apart from the main windows' numbers
    return ++counter;
}

// A status bar label of a fixed width.
QLabel *Panel(QStatusBar *bar, const char *name, int width, bool permanent = true)
{
    auto *label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    // A width of 0 leaves the label free to size itself. The one non-permanent label gets stretch
    // 1 and fills the left side of the bar.
    if (width > 0)
        label->setFixedWidth(width);
    if (permanent)
        bar->addPermanentWidget(label);
    else
        bar->addWidget(label, 1);
    return label;
}
}  // namespace

TfrmEditor::TfrmEditor(TSettingsStore &store, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_hintOwner(NextHintOwner())
{
    setObjectName(QStringLiteral("TfrmEditor"));
    setWindowTitle(QStringLiteral("Tarnel 文本编辑器"));
    reEditor = new QPlainTextEdit(this);
    reEditor->setObjectName(QStringLiteral("reEditor"));
    reEditor->setAccessibleName(QStringLiteral("Tarnel 文本编辑器"));
    reEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reEditor->setCenterOnScroll(false);
    setCentralWidget(reEditor);
    m_find = new TFindDialog(reEditor, this);
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    // With interval 0 the event loop handles input and painting between two slices.
    m_loadTimer->setInterval(0);
    connect(m_loadTimer, &QTimer::timeout, this, &TfrmEditor::LoadSlice);
    CreateMenus();
    CreateStatusBar();
    // Reset first, so any value missing from the store keeps its default.
    m_settings = TEditorSettings();
    LoadEditorSettings(m_store, m_settings);
    ApplySettings();
    // Must run after CreateMenus, since it rewrites mSave's caption and hints.
    SetLocalMode(true);
    PlaceWindow();
    connect(reEditor, &QPlainTextEdit::cursorPositionChanged, this, &TfrmEditor::UpdateCaretPosition);
    connect(reEditor, &QPlainTextEdit::modificationChanged, this, &TfrmEditor::UpdateChangeMark);
    // Key presses are watched to refresh the lock labels and to toggle overwrite mode.
    reEditor->installEventFilter(this);
    UpdateCaretPosition();
    UpdateChangeMark();
    UpdateKeyLabels();
}

TfrmEditor::~TfrmEditor() = default;

QAction *TfrmEditor::AddAction(QMenu *menu, const char *name, const QString &caption, const QKeySequence &keys,
                               const QString &hint)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    if (!hint.isEmpty()) {
        // Before "|" the tool tip, after it the status bar text.
        const qsizetype bar = hint.indexOf(u'|');
        action->setToolTip(hint.left(bar));
        action->setStatusTip(TagText(bar < 0 ? hint : hint.mid(bar + 1), m_hintOwner));
    }
    return action;
}

void TfrmEditor::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    mSave = AddAction(file, "mSave", QStringLiteral("保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(mSave, &QAction::triggered, this, &TfrmEditor::mSaveClick);
    file->addSeparator();
    connect(AddAction(file, "mExit", QStringLiteral("退出(&X)"), {}), &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    connect(AddAction(edit, "mUndo", QStringLiteral("撤消(&U)"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                      QStringLiteral("撤消|恢复到上一次操作前的状态")),
            &QAction::triggered, reEditor, &QPlainTextEdit::undo);
    edit->addSeparator();
    connect(AddAction(edit, "mCut", QStringLiteral("剪切(&T)"), QKeySequence(Qt::CTRL | Qt::Key_X),
                      QStringLiteral("剪切|将选定的内容移动到剪贴板中")),
            &QAction::triggered, reEditor, &QPlainTextEdit::cut);
    connect(AddAction(edit, "mCopy", QStringLiteral("复制(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C),
                      QStringLiteral("复制|将选定的内容复制到剪贴板中")),
            &QAction::triggered, reEditor, &QPlainTextEdit::copy);
    connect(AddAction(edit, "mPaste", QStringLiteral("粘贴(&P)"), QKeySequence(Qt::CTRL | Qt::Key_V),
                      QStringLiteral("粘贴|插入剪贴板中的内容")),
            &QAction::triggered, reEditor, &QPlainTextEdit::paste);
    connect(AddAction(edit, "mSellectAll", QStringLiteral("全部选定(&A)"), QKeySequence(Qt::CTRL | Qt::Key_A),
                      QStringLiteral("全部选定|选定整个文档")),
            &QAction::triggered, reEditor, &QPlainTextEdit::selectAll);
    edit->addSeparator();
    connect(AddAction(edit, "mFind", QStringLiteral("查找(&F)..."), QKeySequence(Qt::CTRL | Qt::Key_F),
                      QStringLiteral("查找|查找指定的文本")),
            &QAction::triggered, this, [this] { m_find->ShowFind(false); });
    connect(AddAction(edit, "mFindNext", QStringLiteral("查找下一个(&N)"), QKeySequence(Qt::Key_F3),
                      QStringLiteral("查找下一个|重复上一次查找")),
            &QAction::triggered, this, [this] {
                if (m_find->HasSearch())
                    m_find->FindNext();
                else
                    m_find->ShowFind(false);
            });
    connect(AddAction(edit, "mReplace", QStringLiteral("替换(&R)..."), QKeySequence(Qt::CTRL | Qt::Key_H),
                      QStringLiteral("替换|将指定的文本替换为其他内容")),
            &QAction::triggered, this, [this] { m_find->ShowFind(true); });
    connect(AddAction(edit, "mGoToLine", QStringLiteral("转到(&G)..."), QKeySequence(Qt::CTRL | Qt::Key_G)),
            &QAction::triggered, this, &TfrmEditor::mGoToLineClick);

    QMenu *format = menuBar()->addMenu(QStringLiteral("格式(&O)"));
    mWordWrap = AddAction(format, "mWordWrap", QStringLiteral("自动换行(&W)"), {});
    mWordWrap->setCheckable(true);
    connect(mWordWrap, &QAction::triggered, this, &TfrmEditor::mWordWrapClick);
    connect(AddAction(format, "mFont", QStringLiteral("字体(&F)..."), {}, QStringLiteral("字体选择")),
            &QAction::triggered, this, &TfrmEditor::mFontClick);
}

void TfrmEditor::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    m_hint = Panel(bar, "Panel0", 0, false);
    m_encoding = Panel(bar, "pEncoding", 130);
    m_position = Panel(bar, "Panel1", 120);
    m_changed = Panel(bar, "Panel2", 16);
    m_caps = Panel(bar, "Panel3", 40);
    m_num = Panel(bar, "Panel4", 40);
    m_ins = Panel(bar, "Panel5", 40);
    m_caps->setText(QStringLiteral("CAPS"));
    m_num->setText(QStringLiteral("NUM"));
    m_ins->setText(QStringLiteral("INS"));
}

void TfrmEditor::ApplySettings()
{
    QFont font = StoredFont(m_settings.EFontName, m_settings.EFontSize, m_settings.EFontStyle);
    reEditor->setFont(font);
    QPalette palette = reEditor->palette();
    palette.setColor(QPalette::Text, StoredColor(m_settings.EFontColor, palette));
    reEditor->setPalette(palette);
    reEditor->setLineWrapMode(m_settings.EWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    mWordWrap->setChecked(m_settings.EWordWrap);
}

void TfrmEditor::PlaceWindow()
{
    const TEditorSettings &s = m_settings;
    // Equal position and size pairs are taken as no stored placement: the window opens at 500 by
    // 400, centred on its screen.
    if (s.EX == s.ECX && s.EY == s.ECY) {
        resize(500, 400);
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        move(screen->availableGeometry().center() - QPoint(250, 200));
    } else if (s.ECX < 0 && s.ECY < 0) {
        m_normalBounds = QRect(-s.EX, -s.EY, -s.ECX, -s.ECY);
        setGeometry(m_normalBounds);
        setWindowState(windowState() | Qt::WindowMaximized);
        // Returns early because m_normalBounds already holds the normal bounds.
        return;
    } else {
        setGeometry(s.EX, s.EY, s.ECX, s.ECY);
    }
    m_normalBounds = geometry();
}

void TfrmEditor::SetLocalMode(bool local)
{
    m_local = local;
    mSave->setText(local ? QStringLiteral("保存(&S)") : QStringLiteral("上传(&S)"));
    const QString hint = local ? QStringLiteral("保存文件") : QStringLiteral("保存文件并上传到服务器");
    mSave->setToolTip(hint);
    mSave->setStatusTip(TagText(hint, m_hintOwner));
}

// Shows an error and returns false when the file cannot be opened; otherwise it starts the load
// and shows, raises and activates the window.
bool TfrmEditor::OpenFile()
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::critical(this, windowTitle(), QStringLiteral("无法打开文件 %1").arg(FileName));
        return false;
    }
    const TDecodedText decoded = DecodeText(file.readAll());
    m_format = decoded.Format;
    setWindowTitle(QFileInfo(FileName).fileName() + QStringLiteral(" - Tarnel 文本编辑器"));
    // Ends a load still running from an earlier file. Because that also turns read-only and undo
    // back on, both are switched off again below.
    StopLoading();
    reEditor->clear();
    reEditor->setUndoRedoEnabled(false);
    reEditor->setReadOnly(true);
    // Assigned after StopLoading, which empties m_loading.
    m_loading = decoded.Text;
    m_loadedUpTo = 0;
    m_savedSinceUpload = false;
    m_encoding->setText(FormatName(m_format));
    // The first slice is loaded now; the timer brings in the rest.
    LoadSlice();
    show();
    raise();
    activateWindow();
    return true;
}

void TfrmEditor::LoadSlice()
{
    // About 50 ms of work a slice, so the window answers while a large file comes in.
    constexpr qsizetype kSlice = 512 * 1024;
    if (m_loadedUpTo < m_loading.size()) {
        // With 1,200,000 characters the slices end at 524,288, 1,048,576 and 1,200,000; a boundary
        // right after a high surrogate moves one further.
        qsizetype end = qMin(m_loadedUpTo + kSlice, m_loading.size());
        if (end < m_loading.size() && m_loading.at(end - 1).isHighSurrogate())
            ++end;  // a character is never cut in two
        QTextCursor cursor(reEditor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(m_loading).sliced(m_loadedUpTo, end - m_loadedUpTo).toString());
        m_loadedUpTo = end;
    }
    if (m_loadedUpTo < m_loading.size()) {
        // The percentage rounds down: after the first of those slices it reads 43%.
        m_hint->setText(QStringLiteral("正在加载... %1%").arg(m_loadedUpTo * 100 / m_loading.size()));
        m_loadTimer->start();
        return;
    }
    // Finishing the load clears the modified flag, so the loaded text does not count as a change.
    StopLoading();
    reEditor->moveCursor(QTextCursor::Start);
    UpdateChangeMark();
    UpdateCaretPosition();
}

void TfrmEditor::StopLoading()
{
    m_loadTimer->stop();
    m_loading.clear();
    m_loadedUpTo = 0;
    m_hint->clear();
    reEditor->setReadOnly(false);
    reEditor->setUndoRedoEnabled(true);
    // Done on every stop, so neither a finished nor an abandoned load leaves the document marked
    // changed.
    reEditor->document()->setModified(false);
}

bool TfrmEditor::Save()
{
    QByteArray bytes;
    // Encoded in the format OpenFile found. A character that format cannot hold stops the save
    // before the file is touched.
    if (!EncodeText(reEditor->toPlainText(), m_format, bytes)) {
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("文本中有 %1 编码无法保存的字符。文件未保存。")
                                  .arg(QString::fromLatin1(m_format.Encoding)));
        return false;
    }
    // Written beside the file and renamed over it: a failed save leaves the old file whole.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("无法保存文件 %1: %2").arg(FileName, file.errorString()));
        return false;
    }
    // Clearing the flag also clears the change mark through modificationChanged.
    reEditor->document()->setModified(false);
    m_savedSinceUpload = true;
    return true;
}

void TfrmEditor::mSaveClick()
{
    // An unchanged text is neither saved nor announced, and OnSave follows only a save that
    // succeeded.
    if (reEditor->document()->isModified() && Save())
        emit OnSave(this);
}

void TfrmEditor::RequestClose()
{
    close();
}

void TfrmEditor::closeEvent(QCloseEvent *event)
{
    if (reEditor->document()->isModified()) {
        const QString question = m_local ? QStringLiteral("您已对文本作了更改，但未保存。是否保存文件?")
                                         : QStringLiteral("您已对文本作了更改，但未上传。是否上传文件?");
        const auto answer = QMessageBox::question(this, windowTitle(), question,
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Cancel, or Yes with a failed save, keeps the window open; No closes it and drops the
        // changes.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !Save())) {
            event->ignore();
            return;
        }
    }
    m_find->hide();
    StopLoading();
    TEditorSettings &s = m_settings;
    // When maximized, the saved bounds are the last normal ones kept by moveEvent and resizeEvent.
    // They are negated to mark the maximized state for PlaceWindow.
    const QRect bounds = isMaximized() ? m_normalBounds : geometry();
    const int sign = isMaximized() ? -1 : 1;
    s.EX = sign * bounds.x();
    s.EY = sign * bounds.y();
    s.ECX = sign * bounds.width();
    s.ECY = sign * bounds.height();
    SaveEditorSettings(m_store, s);
    m_store.Sync();
    event->accept();
    // Emptied, so the next file starts afresh and the text of this one is not kept around.
    reEditor->clear();
    reEditor->document()->setModified(false);
    // Emitted only after the close is accepted and the text emptied.
    emit OnEditorClosed(this);
}

void TfrmEditor::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Cleared when the window loses activation, so a stale hint does not stay on screen.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_hint->clear();
}

void TfrmEditor::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Only normal geometry is kept, so a maximized or minimized window never overwrites the bounds
    // saved on close.
    if (!isMaximized() && !isMinimized())
        m_normalBounds = geometry();
}

void TfrmEditor::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!isMaximized() && !isMinimized())
        m_normalBounds = geometry();
}

bool TfrmEditor::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Only this window's own hints; the main window's carry another owner.
        m_hint->setText(UntagHint(static_cast<QStatusTipEvent *>(event)->tip(), m_hintOwner));
        return true;
    }
    if (event->type() == QEvent::WindowActivate)  // the lock keys may have changed elsewhere
        UpdateKeyLabels();
    return QMainWindow::event(event);
}

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == reEditor && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert)
            reEditor->setOverwriteMode(!reEditor->overwriteMode());
        // Queued, so the labels are read after the key has been handled and the lock or overwrite
        // state has changed.
        QMetaObject::invokeMethod(this, &TfrmEditor::UpdateKeyLabels, Qt::QueuedConnection);
    }
    // The event is not consumed, so the editor still receives every key.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmEditor::mFontClick()
{
    if (!ChooseFont(this, m_settings.EFontName, m_settings.EFontSize, m_settings.EFontStyle, &m_settings.EFontColor))
        return;
    // A font is no change of the text: the modified state stays as it was.
    ApplySettings();
}

void TfrmEditor::mWordWrapClick(bool on)
{
    reEditor->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Kept only in m_settings; it reaches the store when the window closes.
    m_settings.EWordWrap = on;
}

void TfrmEditor::mGoToLineClick()
{
    bool ok = false;
    const int lines = reEditor->document()->blockCount();
    const int line = QInputDialog::getInt(this, QStringLiteral("转到行"), QStringLiteral("行号:"),
                                          reEditor->textCursor().blockNumber() + 1, 1, lines, 1, &ok);
    if (!ok)
        return;
    QTextCursor cursor(reEditor->document()->findBlockByNumber(line - 1));
    reEditor->setTextCursor(cursor);
    // Centred so the target line is visible whatever the scroll position.
    reEditor->centerCursor();
}

void TfrmEditor::UpdateCaretPosition()
{
    const QTextCursor cursor = reEditor->textCursor();
    // Line and column count from 1 and are padded to widths 4 and 3, so the panel text shifts less
    // as the caret moves.
    m_position->setText(QStringLiteral("行: %1  列: %2")
                            .arg(cursor.blockNumber() + 1, 4)
                            .arg(cursor.positionInBlock() + 1, 3));
}

void TfrmEditor::UpdateChangeMark()
{
    m_changed->setText(reEditor->document()->isModified() ? QStringLiteral("*") : QString());
}

void TfrmEditor::UpdateKeyLabels()
{
    // Where the display cannot tell the lock keys, their labels stay in the grey of "off".
    const QColor on = palette().color(QPalette::ButtonText);
    const QColor off = palette().color(QPalette::Disabled, QPalette::WindowText);
    auto paint = [](QLabel *label, const QColor &colour) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    };
    const TKeyLocks locks = CurrentKeyLocks();
    paint(m_caps, locks.Caps ? on : off);
    paint(m_num, locks.Num ? on : off);
    // INS shows as on in insert mode and greyed in overwrite mode.
    paint(m_ins, reEditor->overwriteMode() ? off : on);
}
