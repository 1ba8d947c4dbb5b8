#pragma once
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

enum class TKeyringResult {
    Ok,
    NotFound,     // the service answers but holds no such item
    Unavailable,  // no Secret Service on the session bus
    Refused,      // the keyring stayed locked or the service said no
};

// Passwords in the desktop's keyring (the Secret Service on the session bus), one item per
// profile folder, owner ("options", "site:<key>") and field ("password", "proxy-password").
// The calls block until the service answers; a locked keyring prompts on the desktop then.
// After one refusal the keyring is not asked again in this run, so a user who declines the
// unlock sees no second prompt. Main thread only.
class TKeyring {
public:
    explicit TKeyring(const QString &profile);
    ~TKeyring();

    TKeyring(const TKeyring &) = delete;
    TKeyring &operator=(const TKeyring &) = delete;

    // Whether a Secret Service answers; asked on first use and kept.
    bool Available();
    bool Refused() const { return m_refused; }

    TKeyringResult Read(const QString &owner, const QString &field, QString &password);
    // Writes only when the label or the password differ from what this object last
    // stored or read for the item.
    TKeyringResult Store(const QString &owner, const QString &field, const QString &label,
                         const QString &password);
    TKeyringResult Remove(const QString &owner, const QString &field);
    // A Read of the item was refused: its password is unknown, not empty.
    bool Unread(const QString &owner, const QString &field) const;

    // Moving passwords that a file holds into the keyring needs the user's yes; asked once.
    // Without a question (tarnel-cli) nothing moves.
    std::function<bool()> OnMoveQuestion;
    bool MayMoveFromFile();

    static QString SiteLabel(const QString &siteName, const QString &user, const QString &host, bool proxy);

private:
    struct TItem {
        QString Label;
        QString Password;
    };
    TKeyringResult Fail(TKeyringResult result);  // a refusal is kept for the run

    QString m_profile;
    void *m_service = nullptr;  // SecretService, kept for the object's life
    int m_available = -1;       // -1 unknown, 0 no, 1 yes
    bool m_refused = false;
    int m_moveAnswer = -1;      // -1 not asked
    QHash<QString, TItem> m_known;
    QSet<QString> m_unread;
};
