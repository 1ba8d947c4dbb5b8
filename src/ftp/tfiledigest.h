#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The digests a server may tell for a file, strongest first as the client chooses them.
enum class TDigestAlgorithm : quint8 { None, Sha256, Sha512, Sha1, Md5, Crc32 };

// "SHA-256", "SHA-512", "SHA-1", "MD5", "CRC-32"; empty for None.
QString DigestName(TDigestAlgorithm algorithm);
// Hex digits of the algorithm's digest.
int DigestHexLength(TDigestAlgorithm algorithm);

// The digest of a stream of bytes, fed block by block as they move. Past the first few
// blocks it is computed on a thread of its own, so a transfer and its digest run side by
// side; Hex waits for the blocks still queued.
class TFileDigest {
public:
    explicit TFileDigest(TDigestAlgorithm algorithm = TDigestAlgorithm::None);
    ~TFileDigest();
    TFileDigest(const TFileDigest &) = delete;
    TFileDigest &operator=(const TFileDigest &) = delete;

    TDigestAlgorithm Algorithm() const { return m_algorithm; }
    // The block is kept (shared, not copied) until it has been digested.
    void Add(const QByteArray &block);
    // Lower-case hex; nothing may be added after it.
    QByteArray Hex();
    // The digest of a whole file read from the start; false (and errorText) when it cannot be read.
    bool AddFile(const QString &path, QString *errorText = nullptr);

private:
    void Digest(const char *data, qint64 size);
    void Drain();

    TDigestAlgorithm m_algorithm = TDigestAlgorithm::None;
    // OpenSSL's digests: Qt 6.4's own SHA-256 takes about 8 s a GiB here, eight times as long
    // as a loopback transfer; libcrypto, which Qt's TLS loads anyway, uses the CPU's SHA
    // instructions.
    struct TContextFree {
        void operator()(void *context) const;
    };
    std::unique_ptr<void, TContextFree> m_hash;
    quint32 m_crc = 0;
    qint64 m_inline = 0;  // bytes digested on the caller's thread before the helper started

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;  // bytes in m_queue; the caller waits when too many are
    bool m_closed = false;
    QByteArray m_hex;
};
