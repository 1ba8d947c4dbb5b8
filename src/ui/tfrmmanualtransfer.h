#pragma once
#include "sitetypes.h"

#include <QtWidgets/QDialog>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One transfer typed by hand: a remote file to a local folder or file, or a local file to a
// remote folder or file, over the current connection or over a server typed in here. The
// window only gathers and checks the values; its owner queues the item.
class TfrmManualTransfer : public QDialog {
    Q_OBJECT

public:
    // Close results: cancel, queue only, queue and start.
    enum TResult { mrCancel = QDialog::Rejected, mrOk = QDialog::Accepted, mrYes = 2 };
    enum TDirection : quint8 { tdDownload = 1, tdUpload = 2 };

    // `userEmail` is the password an anonymous log-in sends.
    explicit TfrmManualTransfer(const QString &userEmail, QWidget *parent = nullptr);

    // The state the owner presets and reads back after OK or Yes.
    quint8 Direction = tdDownload;
    int ServerChoice = 1;  // 0 the current connection, 1 the server typed in below
    QString Host;
    int Port = 21;
    QString LocalPath;
    QString RemotePath;
    bool Anonymous = true;
    QString UserName = QStringLiteral("anonymous");
    QString Password;
    bool Passive = true;
    bool BypassProxy = false;
    QString DefaultLocalDir;   // the local pane's folder
    QString DefaultRemoteDir;  // the remote pane's folder, for an empty upload target
    bool Connected = false;
    // The current connection's site; handed back only when that connection is used.
    TSiteTag SiteTag;

    void SetDirection(quint8 direction);
    void SetLocalPath(const QString &text);
    void SetRemotePath(const QString &text);
    void SetHost(const QString &text);
    void SetPort(int port);
    void SetUserName(const QString &text);
    void SetPassword(const QString &text);
    void SetServerChoice(int choice);
    void SetAnonymous(bool on);
    void SetPassive(bool on);
    void SetBypassProxy(bool on);
    void SetConnected(bool on);

    // Checks the boxes and takes their values into the state; a refusal shows why and
    // leaves the window open.
    bool CheckInput();
    // The typed server is used, not the current connection.
    bool UsesTypedServer() const { return !Connected || ServerChoice != 0; }

private:
    void Refuse(const char *message);
    void Finish(int result);

    QString m_userEmail;
    // What the log-in boxes held before anonymous log-in was switched on.
    QString m_typedUser, m_typedPassword;

    QRadioButton *rbDownload, *rbUpload, *rbServer0, *rbServer1;
    QLineEdit *eLocal, *eRemote, *eHost, *ePort, *eUsername, *ePassword;
    QPushButton *Button4;
    QWidget *pServer1;
    QCheckBox *ckAnonymous, *ckPassive, *ckBypassProxy;
};
