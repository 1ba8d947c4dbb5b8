// Driver for queue_manyfiles.py: moves the files f0 .. f<count-1> between one remote folder
// and one local folder through the transfer queue with MaxThread workers, then exits 0 when
// all completed. Downloads queue the folder, as the window does; uploads queue every file.
// "--no-reuse" gives every item a connection of its own.
//
//   tarnel-queuedl get|put <host> <port> <user> <password> <remote folder> <count> <local folder> <threads> [--no-reuse]
#include "tthreadmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    TThreadItem::UsePlainThreadEventLoops();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool reuse = !args.removeOne(QStringLiteral("--no-reuse"));
    const bool upload = args.value(1) == QLatin1String("put");
    if (args.size() != 10 || (!upload && args[1] != QLatin1String("get"))) {
        std::fprintf(stderr, "usage: tarnel-queuedl get|put host port user password remote-folder count "
                             "local-folder threads [--no-reuse]\n");
        return 2;
    }
    TThreadManager manager;
    manager.MaxThread = args[9].toInt();
    manager.ReuseConnections = reuse;
    manager.TransferType = 2;
    manager.DefaultTries = 1;
    const int count = args[7].toInt();
    QDir().mkpath(args[8]);
    int errors = 0;
    QObject::connect(&manager, &TThreadManager::OnItemError, &app, [&](const TTMInfo &) { ++errors; });
    QObject::connect(&manager, &TThreadManager::OnQueueIdle, &app, [&](int) { app.quit(); });
    TFtpInfo f;
    f.Host = args[2];
    f.Port = args[3];
    f.UserName = args[4];
    f.Password = args[5];
    f.Passive = true;
    f.NoProxy = true;
    f.ReplaceMode = 1;
    if (upload) {
        for (int i = 0; i < count; ++i) {
            f.RemoteFile = args[6].toUtf8() + "/f" + QByteArray::number(i);
            f.LocalFile = args[8] + QStringLiteral("/f%1").arg(i);
            f.LocalSize = QFileInfo(f.LocalFile).size();
            manager.QueueUpload(TSiteTag(), f);
        }
    } else {
        // A folder download as the window queues one: a search that queues every file it lists.
        f.RemoteFile = f.RemoteBase = args[6].toUtf8() + '/';
        f.LocalFile = args[8] + u'/';
        f.IsDir = true;
        manager.QueueDownload(TSiteTag(), f);
    }
    app.exec();
    const int done = int((upload ? manager.Uploaded() : manager.Downloaded()).size());
    if (done != count || errors) {
        std::fprintf(stderr, "%d of %d transferred, %d failed attempts%s%s\n", done, count, errors,
                     manager.Queue().empty() ? "" : "; first: ",
                     manager.Queue().empty() ? "" : qPrintable(manager.Queue().front()->LastError));
        return 1;
    }
    return 0;
}
