/*
 * Digests bytes fed in pieces with OpenSSL (SHA-256, SHA-512, SHA-1, MD5) or zlib CRC-32, and
 * names each algorithm and its hex length. Add digests the first MiB on the caller's thread, then
 * starts a helper running Drain and copies bytes into 1 MiB blocks queued under m_mutex. Drain
 * digests them in order and returns them to the free list, and m_changed wakes whichever side
 * waits. At most eight blocks are made, so Add waits while all are queued. Hex queues the partly
 * filled block, closes the queue, joins the helper and finalizes once, after which Add ignores
 * input.
 */
#include "tfiledigest.h"

#include <QtCore/QFile>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// Small files are digested at once: a thread costs more than their bytes.
constexpr qint64 kInlineBytes = 1 << 20;
// The helper's buffers: the transfer waits when all are full, so memory stays bounded.
constexpr qint64 kBlockBytes = 1 << 20;
constexpr int kMaxBlocks = 8;
}  // namespace

QString DigestName(TDigestAlgorithm algorithm)
{
    switch (algorithm) {
    case TDigestAlgorithm::Sha256: return QStringLiteral("SHA-256");
    case TDigestAlgorithm::Sha512: return QStringLiteral("SHA-512");
    case TDigestAlgorithm::Sha1: return QStringLiteral("SHA-1");
    case TDigestAlgorithm::Md5: return QStringLiteral("MD5");
    case TDigestAlgorithm::Crc32: return QStringLiteral("CRC-32");
    case TDigestAlgorithm::None: break;
    }
    return QString();
}

int DigestHexLength(TDigestAlgorithm algorithm)
{
    switch (algorithm) {
    case TDigestAlgorithm::Sha256: return 64;
    case TDigestAlgorithm::Sha512: return 128;
    case TDigestAlgorithm::Sha1: return 40;
    case TDigestAlgorithm::Md5: return 32;
    case TDigestAlgorithm::Crc32: return 8;
    case TDigestAlgorithm::None: break;
    }
    return 0;
}

void TFileDigest::TContextFree::operator()(void *context) const
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(context));
}

TFileDigest::TFileDigest(TDigestAlgorithm algorithm) : m_algorithm(algorithm)
{
    // Set for every algorithm, but only Crc32 reads it.
    m_crc = quint32(crc32(0L, Z_NULL, 0));
    const EVP_MD *method = nullptr;
    switch (algorithm) {
    case TDigestAlgorithm::Sha256: method = EVP_sha256(); break;
    case TDigestAlgorithm::Sha512: method = EVP_sha512(); break;
    case TDigestAlgorithm::Sha1: method = EVP_sha1(); break;
    case TDigestAlgorithm::Md5: method = EVP_md5(); break;
    default: return;
    }
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // When the context cannot be made or set up, m_hash stays empty: Digest then ignores every
    // byte and Hex returns an empty result.
    if (context && EVP_DigestInit_ex(context, method, nullptr) == 1)
        m_hash.reset(context);
    else
        EVP_MD_CTX_free(context);
}

TFileDigest::~TFileDigest()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // The queue is emptied before closing, so the helper exits without digesting what was
        // left.
        m_queue.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void TFileDigest::Digest(const char *data, qint64 size)
{
    if (m_hash) {
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_hash.get()), data, size_t(size));
        return;
    }
    if (m_algorithm != TDigestAlgorithm::Crc32)
        return;
    while (size > 0) {  // zlib takes a 32-bit length
        // A 3 GiB call, for example, goes through in three pieces of 1 GiB.
        const uInt piece = uInt(std::min<qint64>(size, 1 << 30));
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef *>(data), piece));
        data += piece;
        size -= piece;
    }
}

void TFileDigest::Add(const char *data, qint64 size)
{
    if (m_algorithm == TDigestAlgorithm::None || size <= 0 || m_closed)
        return;
    if (!m_thread.joinable()) {
        // The test comes before the bytes are counted, so one call may run past the MiB: with 64
        // KiB calls, the first sixteen go inline and the seventeenth starts the helper.
        if (m_inline < kInlineBytes) {
            m_inline += size;
            Digest(data, size);
            return;
        }
        m_thread = std::thread([this] { Drain(); });
    }
    while (size > 0) {
        if (!m_filling.Data) {
            std::unique_lock lock(m_mutex);
            // A digested block is reused before a new one is made.
            m_changed.wait(lock, [this] { return !m_free.empty() || m_blocks < kMaxBlocks; });
            if (!m_free.empty()) {
                m_filling = std::move(m_free.back());
                m_free.pop_back();
            } else {
                ++m_blocks;
                m_filling.Data = std::make_unique<char[]>(kBlockBytes);
            }
            m_filling.Size = 0;
        }
        // With 1,000,000 bytes in the block and 100,000 to add, 48,576 fill and queue it and the
        // other 51,424 start the next block.
        const qint64 piece = std::min(size, kBlockBytes - m_filling.Size);
        std::memcpy(m_filling.Data.get() + m_filling.Size, data, size_t(piece));
        m_filling.Size += piece;
        data += piece;
        size -= piece;
        if (m_filling.Size == kBlockBytes)
            Queue(std::move(m_filling));
    }
}

void TFileDigest::Queue(TBlock block)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(block));
    }
    m_changed.notify_all();
    m_filling = TBlock();
}

// The helper thread: digests queued blocks in order until Hex closes the queue.
void TFileDigest::Drain()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
        // The queue is empty only after every block has been digested, so Hex's join returns with
        // nothing left out.
        if (m_queue.empty())
            return;
        TBlock block = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released while digesting so that Add can fill the next block meanwhile; once
        // the helper runs, Add no longer calls Digest itself.
        lock.unlock();
        Digest(block.Data.get(), block.Size);
        lock.lock();
        m_free.push_back(std::move(block));
        m_changed.notify_all();
    }
}

QByteArray TFileDigest::Hex()
{
    if (m_closed)
        return m_hex;
    if (m_thread.joinable()) {
        // The last, partly filled block is queued only here.
        if (m_filling.Data && m_filling.Size > 0)
            Queue(std::move(m_filling));
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Also marks the inline-only case as done, so a second call returns the cached m_hex.
    m_closed = true;
    if (m_hash) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_hash.get()), digest, &length) == 1)
            m_hex = QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
    } else if (m_algorithm == TDigestAlgorithm::Crc32)
        m_hex = QByteArray::number(m_crc, 16).rightJustified(8, '0');
    return m_hex;
}

bool TFileDigest::AddFile(const QString &path, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // One buffer serves every read, since Add either digests or copies its bytes before returning.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(block.data(), block.size());
        if (count < 0) {
            if (errorText)
                *errorText = file.errorString();
            return false;
        }
        // The end of the file leaves the digest open; Hex still has to be called.
        if (count == 0)
            return true;
        Add(block.constData(), count);
    }
}
