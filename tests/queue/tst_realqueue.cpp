// The transfer queue against real servers, vsftpd in passive and active mode and pyftpdlib:
// resuming onto a target longer than the source, a local disk that fills up, a download the
// server refuses, and uploads that keep their local files' times.
#include "testfiles.h"
#include "tfilesizelimit.h"
#include "tpyftpdserver.h"
#include "tqueuelistmodel.h"
#include "tthreadmanager.h"
#include "ttlsservers.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cstring>

namespace {

struct TFixture {
    TThreadManager Manager{nullptr, 10};
    TQueueListModel QueueModel{TQueueListModel::QueueLayout, Manager, TItemListKind::Queue};
    QSignalSpy Idle{&Manager, &TThreadManager::OnQueueIdle};

    TFixture()
    {
        Manager.DefaultTries = 3;
        Manager.DefaultDelay = 1;
        Manager.WorkerTimeOutMs = 10000;
    }
    QString FirstError() const { return Manager.Queue().empty() ? QString() : Manager.Queue().front()->LastError; }
    bool WaitIdle()
    {
        const int before = int(Idle.size());
        return QTest::qWaitFor([&] { return Idle.size() > before; }, 30000);
    }
};

}  // namespace

class TstRealQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<TVsftpdServer> m_server;
    QTemporaryDir m_local;

    QString Remote(const char *name) const { return m_server->Home() + QLatin1Char('/') + QString::fromUtf8(name); }
    QString Local(const char *name) const { return m_local.filePath(QString::fromUtf8(name)); }

    // Not chrooted: the remote path is the file's real path.
    TFtpInfo Item(const char *name, bool passive) const
    {
        TFtpInfo f;
        f.Host = QStringLiteral("127.0.0.1");
        f.Port = m_server->PortText();
        f.UserName = QStringLiteral("anonymous");
        f.Password = QStringLiteral("tester@example.com");
        f.RemoteFile = QFile::encodeName(Remote(name));
        f.LocalFile = Local(name);
        f.LocalSize = QFileInfo(f.LocalFile).size();
        f.Passive = passive;
        f.NoProxy = true;
        f.ReplaceMode = 3;
        f.RemoteSize = -1;
        return f;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TVsftpdServer>();
        if (!m_server->IsRunning())
            QSKIP(qPrintable(m_server->SkipReason()));
    }

    // A target longer than the source is no partial copy of it: resuming would move nothing and
    // call the other file done (and a move would then delete the only copy). It is replaced.
    void resumeOntoLongerTarget_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("passive");
        for (const bool upload : {true, false}) {
            for (const bool move : {false, true}) {
                for (const bool passive : {true, false}) {
                    QTest::addRow("%s%s, %s", upload ? "upload" : "download", move ? " and move" : "",
                                  passive ? "passive" : "active")
                        << upload << move << passive;
                }
            }
        }
    }
    void resumeOntoLongerTarget()
    {
        QFETCH(bool, upload);
        QFETCH(bool, move);
        QFETCH(bool, passive);
        const QByteArray source = Bytes(upload ? 300 : 1000, 1);
        const QByteArray target = Bytes(upload ? 1000 : 3000, 2);
        QVERIFY(WriteFile(upload ? Local("long.bin") : Remote("long.bin"), source));
        QVERIFY(WriteFile(upload ? Remote("long.bin") : Local("long.bin"), target));
        TFixture fx;
        TFtpInfo item = Item("long.bin", passive);
        item.MoveSource = move;
        if (upload)
            fx.Manager.QueueUpload(TSiteTag(), item);
        else
            fx.Manager.QueueDownload(TSiteTag(), item);
        QVERIFY(fx.WaitIdle());
        QVERIFY2(fx.Manager.Queue().empty(), qPrintable(fx.FirstError()));
        const QString sourcePath = upload ? Local("long.bin") : Remote("long.bin");
        QCOMPARE(ReadFile(upload ? Remote("long.bin") : Local("long.bin")), source);
        QCOMPARE(QFileInfo::exists(sourcePath), !move);
        QFile::remove(Local("long.bin"));
        QFile::remove(Remote("long.bin"));
    }

    // The disk fills up during a download: the item fails with the system's reason, as a local
    // failure, is not tried again, and the file it was to replace is kept. vsftpd answers the
    // closed data connection with a 426 of its own, which must not pass for the reason.
    void diskFull_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void diskFull()
    {
        QFETCH(bool, passive);
        QVERIFY(WriteFile(Remote("big.bin"), Bytes(4 << 20, 3)));
        QVERIFY(WriteFile(Local("big.bin"), "the old file"));
        TFixture fx;
        TFtpInfo item = Item("big.bin", passive);
        item.ReplaceMode = 1;
        {
            TFileSizeLimit full(256 * 1024);
            fx.Manager.QueueDownload(TSiteTag(), item);
            QVERIFY(fx.WaitIdle());
        }
        QCOMPARE(fx.Manager.Queue().size(), size_t(1));
        const TItemInfo &failed = *fx.Manager.Queue().front();
        QVERIFY2(failed.LastError.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(failed.LastError));
        QVERIFY2(!failed.LastError.contains(QStringLiteral("426")), qPrintable(failed.LastError));
        QVERIFY(failed.Failure == TItemFailure::Local);
        QCOMPARE(failed.Tries, 1);
        QCOMPARE(failed.State, qint32(qsError));
        QCOMPARE(ReadFile(Local("big.bin")), QByteArray("the old file"));
        QCOMPARE(QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
        QFile::remove(Local("big.bin"));
    }

    // A download the server refuses leaves no file that was not there before, keeps one that
    // was, and its row shows no size rather than "-1".
    void refusedDownload_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::addColumn<bool>("passive");
        QTest::newRow("new file, passive") << false << true;
        QTest::newRow("new file, active") << false << false;
        QTest::newRow("empty file there before") << true << true;
    }
    void refusedDownload()
    {
        QFETCH(bool, existed);
        QFETCH(bool, passive);
        if (existed)
            QVERIFY(WriteFile(Local("none.bin"), QByteArray()));
        TFixture fx;
        fx.Manager.QueueDownload(TSiteTag(), Item("none.bin", passive));
        QVERIFY(fx.WaitIdle());
        QCOMPARE(fx.Manager.Queue().size(), size_t(1));
        QVERIFY2(fx.Manager.Queue().front()->LastError.startsWith(QStringLiteral("550")),
                 qPrintable(fx.Manager.Queue().front()->LastError));
        QCOMPARE(QFileInfo::exists(Local("none.bin")), existed);
        QCOMPARE(fx.QueueModel.index(0, TQueueListModel::colSize).data().toString(), QString());
        QFile::remove(Local("none.bin"));
    }

    // An upload that keeps its date leaves the remote file with the local file's time, by
    // MDTM with a time on vsftpd and by MFMT on pyftpdlib.
    void uploadKeepsLocalDate_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::addColumn<bool>("passive");
        QTest::newRow("vsftpd, passive") << true << true;
        QTest::newRow("vsftpd, active") << true << false;
        QTest::newRow("pyftpdlib") << false << true;
    }
    void uploadKeepsLocalDate()
    {
        QFETCH(bool, vsftpd);
        QFETCH(bool, passive);
        TPyFtpdServer pyftpd;
        if (!vsftpd)
            QVERIFY2(pyftpd.IsRunning(), qPrintable(pyftpd.ErrorText()));
        const QDateTime when(QDate(2020, 5, 4), QTime(3, 2, 1), Qt::UTC);
        QVERIFY(WriteFile(Local("dated.txt"), "dated"));
        QFile file(Local("dated.txt"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        file.close();
        TFtpInfo item = Item("dated.txt", passive);
        QString remote = Remote("dated.txt");
        if (!vsftpd) {
            item.Port = pyftpd.PortText();
            item.UserName = QString::fromUtf8(TPyFtpdServer::User());
            item.Password = QString::fromUtf8(TPyFtpdServer::Password());
            item.RemoteFile = "/dated.txt";
            remote = pyftpd.Home() + QStringLiteral("/dated.txt");
        }
        item.ReplaceMode = 1;
        item.SetRemoteDate = true;
        TFixture fx;
        fx.Manager.QueueUpload(TSiteTag(), item);
        QVERIFY(fx.WaitIdle());
        QVERIFY2(fx.Manager.Queue().empty(), qPrintable(fx.FirstError()));
        QCOMPARE(ReadFile(remote), QByteArray("dated"));
        QCOMPARE(QFileInfo(remote).lastModified().toUTC(), when);
        QFile::remove(Local("dated.txt"));
        QFile::remove(remote);
    }
};

QTEST_GUILESS_MAIN(TstRealQueue)
#include "tst_realqueue.moc"
