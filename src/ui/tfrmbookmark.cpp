/*
 * Holds three bookmark dialogs. TfrmBookmark names a bookmark for the current local or remote
 * folder, chosen by radio buttons; a side whose text is empty is disabled and the choice moves to
 * the other side. TfrmManageBookmarks changes the TBookmarkList it is given in place, renaming
 * through TfrmEditBookmark, deleting and moving, each change applied to the list and to the list
 * widget row at the same index so both keep one order. TfrmEditBookmark shows a bookmark's name
 * for editing beside its site and folder and returns the new name for the caller to store.
 */
#include "tfrmbookmark.h"

#include "dialogutil.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// OK is the default button, so Enter accepts the dialog.
QHBoxLayout *OkCancel(QDialog *dialog)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = Named(new QPushButton(QStringLiteral("确定"), dialog), "bOk");
    ok->setDefault(true);
    auto *cancel = Named(new QPushButton(QStringLiteral("取消"), dialog), "bCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
}  // namespace

TfrmBookmark::TfrmBookmark(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmBookmark"));
    setWindowTitle(QStringLiteral("给目录打上书签"));
    auto *main = new QVBoxLayout(this);
    rbLocal = Named(new QRadioButton(QStringLiteral("将当前本地文件夹的书签设置为:"), this), "rbLocal");
    eLocal = Named(new QLineEdit(this), "eLocal");
    rbRemote = Named(new QRadioButton(QStringLiteral("将当前远程文件夹的书签设置为:"), this), "rbRemote");
    eRemote = Named(new QLineEdit(this), "eRemote");
    eLocal->setAccessibleName(QStringLiteral("本地文件夹的书签:"));
    eRemote->setAccessibleName(QStringLiteral("远程文件夹的书签:"));
    eLocal->setMinimumWidth(360);
    for (QWidget *w : {static_cast<QWidget *>(rbLocal), static_cast<QWidget *>(eLocal),
                       static_cast<QWidget *>(rbRemote), static_cast<QWidget *>(eRemote)})
        main->addWidget(w);
    main->addLayout(OkCancel(this));
    connect(rbLocal, &QRadioButton::clicked, this, [this] { SetKind(bkLocal); });
    connect(rbRemote, &QRadioButton::clicked, this, [this] { SetKind(bkRemote); });
    // Both texts start empty, so both sides stay disabled until the caller sets them.
    SetLocalText(QString());
    SetRemoteText(QString());
    // The local radio is checked even while it is disabled.
    SetKind(bkLocal);
}

void TfrmBookmark::SetText(bool local, const QString &text)
{
    QRadioButton *radio = local ? rbLocal : rbRemote;
    QLineEdit *edit = local ? eLocal : eRemote;
    edit->setText(text);
    radio->setEnabled(!text.isEmpty());
    edit->setEnabled(!text.isEmpty());
    // Emptying the checked side moves the check across: SetRemoteText("") with remote checked
    // selects local, even when local is disabled too.
    if (text.isEmpty() && radio->isChecked())
        SetKind(local ? bkRemote : bkLocal);
}

void TfrmBookmark::SetLocalText(const QString &text)
{
    SetText(true, text);
}

void TfrmBookmark::SetRemoteText(const QString &text)
{
    SetText(false, text);
}

void TfrmBookmark::SetKind(TKind kind)
{
    QRadioButton *radio = kind == bkLocal ? rbLocal : rbRemote;
    QLineEdit *edit = kind == bkLocal ? eLocal : eRemote;
    radio->setChecked(true);
    // Focus goes only to an enabled edit, as a disabled one cannot take it.
    if (edit->isEnabled())
        edit->setFocus();
}

TfrmBookmark::TKind TfrmBookmark::Kind() const
{
    // Local whenever remote is not checked, including when neither radio is.
    return rbRemote->isChecked() ? bkRemote : bkLocal;
}

QString TfrmBookmark::LocalText() const
{
    return eLocal->text();
}

QString TfrmBookmark::RemoteText() const
{
    return eRemote->text();
}

TfrmManageBookmarks::TfrmManageBookmarks(TBookmarkList &bookmarks, QWidget *parent)
    : QDialog(parent), m_bookmarks(bookmarks)
{
    setObjectName(QStringLiteral("TfrmManageBookmarks"));
    setWindowTitle(QStringLiteral("编辑书签"));
    auto *main = new QHBoxLayout(this);
    lbBookmarks = Named(new QListWidget(this), "lbBookmarks");
    lbBookmarks->setAccessibleName(QStringLiteral("书签"));
    // Filled in list order, so row i is m_bookmarks[i], the index every handler below relies on.
    for (const auto &b : m_bookmarks)
        lbBookmarks->addItem(b->Name);
    if (lbBookmarks->count() > 0)
        lbBookmarks->setCurrentRow(0);
    main->addWidget(lbBookmarks, 1);
    auto *buttons = new QVBoxLayout;
    auto *bEdit = Named(new QPushButton(QStringLiteral("编辑"), this), "bEdit");
    auto *bDelete = Named(new QPushButton(QStringLiteral("删除"), this), "bDelete");
    auto *bUp = Named(new QPushButton(QStringLiteral("上移"), this), "bUp");
    auto *bDown = Named(new QPushButton(QStringLiteral("下移"), this), "bDown");
    auto *bClose = Named(new QPushButton(QStringLiteral("关闭"), this), "bClose");
    for (QPushButton *b : {bEdit, bDelete, bUp, bDown})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(bClose);
    main->addLayout(buttons);
    resize(420, 280);
    connect(bEdit, &QPushButton::clicked, this, &TfrmManageBookmarks::EditClick);
    connect(lbBookmarks, &QListWidget::itemDoubleClicked, this, &TfrmManageBookmarks::EditClick);
    connect(bDelete, &QPushButton::clicked, this, &TfrmManageBookmarks::DeleteClick);
    connect(bUp, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(bDown, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmManageBookmarks::EditClick()
{
    const int row = lbBookmarks->currentRow();
    // currentRow is -1 with no current item; the row is also checked against the list's size.
    if (row < 0 || row >= int(m_bookmarks.size()))
        return;
    // Nothing changes until the dialog is accepted, and then only the name is written back.
    TfrmEditBookmark edit(*m_bookmarks[size_t(row)], this);
    if (edit.exec() != QDialog::Accepted)
        return;
    m_bookmarks[size_t(row)]->Name = edit.Name();
    lbBookmarks->item(row)->setText(edit.Name());
}

void TfrmManageBookmarks::DeleteClick()
{
    const int row = lbBookmarks->currentRow();
    if (row < 0 || row >= int(m_bookmarks.size()))
        return;
    // The entry and the row are removed at the same index, which keeps list and widget aligned.
    m_bookmarks.erase(m_bookmarks.begin() + row);
    delete lbBookmarks->takeItem(row);
}

void TfrmManageBookmarks::MoveClick(int delta)
{
    const int row = lbBookmarks->currentRow(), to = row + delta;
    // Moving the top row up gives to = -1 and moving the last row down gives to = size; both do
    // nothing.
    if (row < 0 || to < 0 || to >= int(m_bookmarks.size()))
        return;
    std::swap(m_bookmarks[size_t(row)], m_bookmarks[size_t(to)]);
    // The row moves by take and insert, and the current row follows it, so repeated clicks keep
    // moving the same bookmark.
    lbBookmarks->insertItem(to, lbBookmarks->takeItem(row));
    lbBookmarks->setCurrentRow(to);
}

TfrmEditBookmark::TfrmEditBookmark(const TFtpBookmarkItem &bookmark, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmEditBookmark"));
    setWindowTitle(QStringLiteral("编辑书签"));
    auto *main = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    eName = Named(new QLineEdit(bookmark.Name, this), "eName");
    eName->setMinimumWidth(300);
    auto *lSite = Named(new TValueLabel(QStringLiteral("站点:"), this), "lSite");
    auto *lDir = Named(new TValueLabel(QStringLiteral("目录:"), this), "lDir");
    // A local bookmark shows "本地" in place of a host.
    lSite->SetValue(bookmark.IsLocal ? QStringLiteral("本地") : bookmark.Host);
    lDir->SetValue(bookmark.Path);
    AddRow(grid, 0, QStringLiteral("书签名称:"), eName);
    AddValueRow(grid, 1, lSite);
    AddValueRow(grid, 2, lDir);
    main->addLayout(grid);
    main->addLayout(OkCancel(this));
    eName->setFocus();
}

QString TfrmEditBookmark::Name() const
{
    return eName->text();
}
