#pragma once
// A queue item for a file of the pyftpdlib test server, and the test files of testfiles.h.
#include "queueitems.h"
#include "testfiles.h"
#include "tpyftpdserver.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

// Passive, direct, overwriting, its remote size not known yet.
inline TFtpInfo ServerItem(const TPyFtpdServer &server, const QByteArray &remote, const QString &local)
{
    TFtpInfo f;
    f.Host = QStringLiteral("127.0.0.1");
    f.Port = server.PortText();
    f.UserName = QString::fromUtf8(TPyFtpdServer::User());
    f.Password = QString::fromUtf8(TPyFtpdServer::Password());
    f.RemoteFile = remote;
    f.LocalFile = local;
    f.Passive = true;
    f.NoProxy = true;
    f.ReplaceMode = 1;
    f.RemoteSize = -1;
    return f;
}
