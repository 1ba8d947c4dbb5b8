#pragma once
#include "ftpfeatures.h"
#include "tconnection.h"
#include "truststore.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <memory>

class TFtpCli;

// A remote file and its local counterpart, to be compared by digest.
struct TDigestPair {
    QByteArray RemotePath;
    QString LocalPath;
};

// What a digest comparison found: per pair, the server's and the local digest in lower-case
// hex, empty where the server told none or the local file could not be read.
struct TDigestResults {
    TDigestAlgorithm Algorithm = TDigestAlgorithm::None;
    QList<QByteArray> Remote;
    QList<QByteArray> Local;
    QString ErrorText;  // why the server gave no digests at all
};
Q_DECLARE_METATYPE(TDigestResults)

// Asks a server for the digests of remote files over a connection of its own, on a thread of
// its own, and digests their local counterparts meanwhile: the folder synchronisation compares
// files of the same size by content with it, while its window stays responsive.
class TDigestCompare : public QThread {
    Q_OBJECT

public:
    explicit TDigestCompare(QObject *parent = nullptr);
    ~TDigestCompare() override;

    // Written before the start.
    TConnection Connection;
    std::shared_ptr<TTrustStore> TrustStore;
    QList<TDigestPair> Pairs;
    int TimeOutMs = 60000;

    // From any thread: the run ends at the next step without a result.
    void Abort();

signals:
    // Once, at the end of a run that was not aborted (queued to the thread that made it).
    void Done(const TDigestResults &results);

protected:
    void run() override;

private:
    std::atomic<bool> m_abort{false};
    QMutex m_engineMutex;
    TFtpCli *m_engine = nullptr;  // published under the mutex while run() holds one
};
