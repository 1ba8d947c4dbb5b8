#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The digests a server may tell for a file, strongest first as the client chooses them.
enum class TDigestAlgorithm : quint8 { None, Sha256, Sha512, Sha1, Md5, Crc32 };

// "SHA-256", "SHA-512", "SHA-1", "MD5", "CRC-32"; empty for None.
QString DigestName(TDigestAlgorithm algorithm);
// Hex digits of the algorithm's digest.
int DigestHexLength(TDigestAlgorithm algorithm);

// The digest of a stream of bytes, fed block by block as they move. Past the first MiB it is
// computed on a thread of its own, so a transfer and its digest run side by side: the bytes
// are copied into a few reused buffers for it (holding on to the transfer's own blocks would
// cost the socket fresh memory, page by page, for every block). Hex waits for the rest.
class TFileDigest {
public:
    explicit TFileDigest(TDigestAlgorithm algorithm = TDigestAlgorithm::None);
    ~TFileDigest();
    TFileDigest(const TFileDigest &) = delete;
    TFileDigest &operator=(const TFileDigest &) = delete;

    TDigestAlgorithm Algorithm() const { return m_algorithm; }
    void Add(const char *data, qint64 size);
    void Add(const QByteArray &block) { Add(block.constData(), block.size()); }
    // Lower-case hex; nothing may be added after it.
    QByteArray Hex();
    // The digest of a whole file read from the start; false (and errorText) when it cannot be read.
    bool AddFile(const QString &path, QString *errorText = nullptr);

private:
    struct TBlock {
        std::unique_ptr<char[]> Data;
        qint64 Size = 0;
    };
    void Digest(const char *data, qint64 size);
    void Drain();
    void Queue(TBlock block);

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
    std::deque<TBlock> m_queue;
    std::vector<TBlock> m_free;  // digested, ready to be filled again
    int m_blocks = 0;            // made so far; the caller waits for a free one past the limit
    TBlock m_filling;            // the caller's, filled up before it is queued
    bool m_closed = false;
    QByteArray m_hex;
};
