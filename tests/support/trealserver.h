#pragma once
#include "tproftpdserver.h"
#include "tpyftpdserver.h"
#include "ttlsservers.h"

#include <QtCore/QString>
#include <QtTest/QTest>

#include <memory>

// Which real server a test talks to: pyftpdlib, vsftpd (the common Linux server, which
// answers aborts with its own 426 and lists with LIST only; anonymous here, so it refuses SITE
// CHMOD) or ProFTPD, plain or with mod_digest (HASH and the X-commands).
enum class TServerKind { PyFtpd, Vsftpd, ProFtpd, ProFtpdDigest };

// One real server of any kind on 127.0.0.1 with a user who may do everything in its home:
// tester on pyftpdlib and ProFTPD, anonymous on vsftpd. vsftpd and ProFTPD show their real
// folders, so a path on the server is Root() + the path below the home.
class TRealServer {
public:
    explicit TRealServer(TServerKind kind);
    ~TRealServer();

    bool IsRunning() const;
    QString ErrorText() const;
    TServerKind Kind() const { return m_kind; }
    quint16 Port() const;
    QString Home() const;  // the home folder on this machine, no trailing "/"
    QString Root() const;  // what the server calls its home: "" or the real folder
    QString Remote(const QString &below) const { return Root() + below; }
    QString UserInfo() const;  // "user:password" for an ftp:// address
    // The path of an ftp:// address for the folder `below` the home: an address's path is taken
    // below the log-in folder, so a real folder goes as "//real/folder".
    QString UrlPath(const QString &below) const { return Root().isEmpty() ? below : u'/' + Remote(below); }
    QString Url(const QString &below = QStringLiteral("/")) const;

private:
    TServerKind m_kind;
    std::unique_ptr<TPyFtpdServer> m_pyftpd;
    std::unique_ptr<TVsftpdServer> m_vsftpd;
    std::unique_ptr<TProFtpdServer> m_proftpd;
};

// A `_data()` table of one row per kind of server, in the column "server" (a TServerKind).
inline void ServerRows()
{
    QTest::addColumn<int>("server");
    QTest::newRow("pyftpdlib") << int(TServerKind::PyFtpd);
    QTest::newRow("vsftpd") << int(TServerKind::Vsftpd);
}

// The same with the data connection's mode in the column "passive": vsftpd both ways.
inline void ServerModeRows()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<bool>("passive");
    QTest::newRow("pyftpdlib") << int(TServerKind::PyFtpd) << true;
    QTest::newRow("vsftpd passive") << int(TServerKind::Vsftpd) << true;
    QTest::newRow("vsftpd active") << int(TServerKind::Vsftpd) << false;
}
