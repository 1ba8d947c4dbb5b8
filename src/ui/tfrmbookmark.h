#pragma once
#include "bookmarkfile.h"

#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

// "给目录打上书签": a bookmark of the current local or remote folder, under a name the user
// may change. The caller builds the bookmark from Kind() and the two names.
class TfrmBookmark : public QDialog {
    Q_OBJECT

public:
    enum TKind { bkLocal = 0, bkRemote = 1 };

    explicit TfrmBookmark(QWidget *parent = nullptr);

    void SetLocalText(const QString &text);
    void SetRemoteText(const QString &text);
    void SetKind(TKind kind);
    TKind Kind() const;
    QString LocalText() const;
    QString RemoteText() const;

private:
    void SetText(bool local, const QString &text);

    QRadioButton *rbLocal = nullptr, *rbRemote = nullptr;
    QLineEdit *eLocal = nullptr, *eRemote = nullptr;
};

// "编辑书签": the bookmark list, where bookmarks are renamed, deleted and moved up or down.
// It works on the caller's list itself, so every change reaches the menu and the file.
class TfrmManageBookmarks : public QDialog {
    Q_OBJECT

public:
    explicit TfrmManageBookmarks(TBookmarkList &bookmarks, QWidget *parent = nullptr);

    void EditClick();
    void DeleteClick();
    void MoveClick(int delta);

private:
    TBookmarkList &m_bookmarks;
    QListWidget *lbBookmarks = nullptr;
};

// "编辑书签" for one bookmark: its name, with its server and folder shown.
class TfrmEditBookmark : public QDialog {
    Q_OBJECT

public:
    TfrmEditBookmark(const TFtpBookmarkItem &bookmark, QWidget *parent = nullptr);
    QString Name() const;

private:
    QLineEdit *eName = nullptr;
};
