#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

// A desktop keyring of the test's own: a private session bus (dbus-daemon, no service files,
// so nothing else starts on it) with gnome-keyring-daemon serving the Secret Service, its
// login keyring unlocked with Password(). While the object lives, the test process's
// DBUS_SESSION_BUS_ADDRESS names that bus. No prompter is on the bus: a locked keyring
// stays locked, as when the user dismisses the unlock prompt.
//
//   TSecretService keyring;
//   QVERIFY2(keyring.IsRunning(), qPrintable(keyring.ErrorText()));
class TSecretService {
public:
    TSecretService();
    ~TSecretService();

    TSecretService(const TSecretService &) = delete;
    TSecretService &operator=(const TSecretService &) = delete;

    bool IsRunning() const { return m_running; }
    QString ErrorText() const { return m_error; }
    QString Address() const { return m_address; }
    static QByteArray Password() { return QByteArrayLiteral("keyring-test-7"); }

    // secret-tool's answers, read through the Secret Service: the secret of the item with
    // these attributes ("name", "value", ...), a null array when there is none.
    QByteArray Lookup(const QStringList &attributes) const;
    // Every item with these attributes, as secret-tool lists them (labels, secrets, attributes).
    QByteArray Search(const QStringList &attributes) const;
    // Locks the login keyring.
    bool Lock() const;
    // How often the service tried to show a prompt (an unlock) so far.
    int Prompts();

private:
    bool Start();
    QProcessEnvironment ToolEnvironment() const;
    QByteArray Tool(const QStringList &args, int *exitCode = nullptr) const;

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QByteArray m_oldAddress;
    bool m_hadAddress = false;
    bool m_running = false;
    QString m_error;
    QByteArray m_daemonLog;
};
