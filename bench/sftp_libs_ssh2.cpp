// libssh2 (1.10) side of bench/sftp_libs.sh: one SFTP transfer through libssh2, timed beside
// libssh, curl and lftp.
//
//   sftp_libs_ssh2 get|put|many HOST PORT USER KEY KNOWN_HOSTS REMOTE LOCAL [BUFFER]
//
// get and put hand libssh2_sftp_read/libssh2_sftp_write a BUFFER of bytes at a time: libssh2
// splits it into requests of up to 30,000 bytes and keeps them all in flight.
// many: REMOTE is a folder, LOCAL a folder; every file NAME SIZE listed on standard input is
//      opened, read and closed in turn on one session.
// SFTP_CIPHER in the environment sets the cipher. Prints the negotiated cipher and MAC.
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {
// Prints the label, then libssh2's last error text when a session is given, and exits with status
// 1; calls without a session print the label alone.
[[noreturn]] void Fail(const std::string &what, LIBSSH2_SESSION *session = nullptr)
{
    // Stays null when there is no session, so the ": " separator and the error text are both left
    // out.
    char *message = nullptr;
    if (session)
        libssh2_session_last_error(session, &message, nullptr, 0);
    std::fprintf(stderr, "%s%s%s\n", what.c_str(), message ? ": " : "", message ? message : "");
    std::exit(1);
}

// Returns a logged-in session over a TCP socket to a dotted IPv4 address; the socket is passed
// back through sock so that main can close it after the session is freed.
LIBSSH2_SESSION *Connect(int *sock, const char *host, int port, const char *user, const char *key,
                         const char *knownHosts)
{
    *sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    const int one = 1;
    // Disables Nagle's algorithm so small SFTP requests are sent at once rather than held back.
    setsockopt(*sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(*sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Fail("connect");
    LIBSSH2_SESSION *session = libssh2_session_init();
    // The cipher preference is set for both directions and must precede the handshake, where
    // methods are negotiated.
    if (const char *cipher = std::getenv("SFTP_CIPHER")) {
        libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_CS, cipher);
        libssh2_session_method_pref(session, LIBSSH2_METHOD_CRYPT_SC, cipher);
    }
    if (libssh2_session_handshake(session, *sock) != 0)
        Fail("handshake", session);

    // The host key only exists after the handshake, so it is checked here, before any credentials
    // are sent.
    LIBSSH2_KNOWNHOSTS *hosts = libssh2_knownhost_init(session);
    if (libssh2_knownhost_readfile(hosts, knownHosts, LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
        Fail("known_hosts", session);
    size_t length = 0;
    int type = 0;
    const char *hostKey = libssh2_session_hostkey(session, &length, &type);
    // Anything but an exact match, including an unknown host, a different key or a failed check,
    // ends the run.
    if (libssh2_knownhost_checkp(hosts, host, port, hostKey, length,
                                 LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW,
                                 nullptr) != LIBSSH2_KNOWNHOST_CHECK_MATCH)
        Fail("host key not in known_hosts");
    libssh2_knownhost_free(hosts);

    // The public key is expected beside the private one; KEY id_ed25519 reads id_ed25519.pub, with
    // no passphrase.
    const std::string publicKey = std::string(key) + ".pub";
    if (libssh2_userauth_publickey_fromfile(session, user, publicKey.c_str(), key, nullptr) != 0)
        Fail("log-in", session);
    // Reports the client-to-server cipher and MAC only.
    std::fprintf(stderr, "cipher %s mac %s\n", libssh2_session_methods(session, LIBSSH2_METHOD_CRYPT_CS),
                 libssh2_session_methods(session, LIBSSH2_METHOD_MAC_CS));
    return session;
}

// A write may take only part of the data, so the loop advances past what was taken; a 2 MiB chunk
// written as 1.5 MiB then 0.5 MiB takes two passes.
void WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            Fail("local write");
        data += n;
        size -= size_t(n);
    }
}

// Read returns 0 at end of file and a negative value on failure, so the loop stops on either; each
// chunk is fully written before the next read.
void Get(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session, const char *remote, const char *local, size_t bufferSize)
{
    LIBSSH2_SFTP_HANDLE *file = libssh2_sftp_open(sftp, remote, LIBSSH2_FXF_READ, 0);
    if (!file)
        Fail("open", session);
    const int out = ::open(local, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(bufferSize);
    ssize_t n;
    while ((n = libssh2_sftp_read(file, buffer.data(), buffer.size())) > 0)
        WriteAll(out, buffer.data(), size_t(n));
    if (n < 0)
        Fail("read", session);
    ::close(out);
    libssh2_sftp_close(file);
}

void Put(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session, const char *local, const char *remote, size_t bufferSize)
{
    const int in = ::open(local, O_RDONLY);
    LIBSSH2_SFTP_HANDLE *file = libssh2_sftp_open(
        sftp, remote, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644);
    if (in < 0 || !file)
        Fail("open", session);
    std::vector<char> buffer(bufferSize);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
        // libssh2 returns once part of the buffer is acknowledged; the rest must be offered again.
        for (ssize_t done = 0; done < n;) {
            // Only part of the rest may be taken, so done accumulates; with n = 100000 and a first
            // return of 60000, the second call offers the last 40000.
            const ssize_t w = libssh2_sftp_write(file, buffer.data() + done, size_t(n - done));
            if (w < 0)
                Fail("write", session);
            done += w;
        }
    }
    ::close(in);
    // Put treats a failed close as an error, while Get and Many ignore the close result.
    if (libssh2_sftp_close(file) != 0)
        Fail("close", session);
}

// Each line of standard input: NAME SIZE.
void Many(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session, const std::string &remoteDir, const std::string &localDir)
{
    std::string name;
    uint64_t size;
    std::vector<char> buffer;
    // Stops at end of input or at the first line whose SIZE does not read as a number.
    while (std::cin >> name >> size) {
        LIBSSH2_SFTP_HANDLE *file = libssh2_sftp_open(sftp, (remoteDir + "/" + name).c_str(), LIBSSH2_FXF_READ, 0);
        if (!file)
            Fail("open " + name, session);
        // One buffer is reused for every file, resized to the SIZE given on standard input rather
        // than one asked of the server.
        buffer.resize(size_t(size));
        size_t got = 0;
        // Reads exactly SIZE bytes; a file shorter than listed returns 0 early and fails, and
        // bytes beyond SIZE are never read.
        while (got < size) {
            const ssize_t n = libssh2_sftp_read(file, buffer.data() + got, size_t(size) - got);
            if (n <= 0)
                Fail("read " + name, session);
            got += size_t(n);
        }
        libssh2_sftp_close(file);
        // The local copy is written only after the remote handle is closed, from the whole buffer.
        const int out = ::open((localDir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        WriteAll(out, buffer.data(), got);
        ::close(out);
    }
}
}  // namespace

int main(int argc, char **argv)
{
    // All eight arguments are required; BUFFER is the optional ninth.
    if (argc < 9) {
        std::fprintf(stderr, "usage: %s get|put|many HOST PORT USER KEY KNOWN_HOSTS REMOTE LOCAL [BUFFER]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    // Default chunk is 2 * 1024 * 1024 = 2,097,152 bytes.
    const size_t bufferSize = argc > 9 ? size_t(std::atol(argv[9])) : 2 * 1024 * 1024;
    libssh2_init(0);
    int sock = -1;
    LIBSSH2_SESSION *session = Connect(&sock, argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
    LIBSSH2_SFTP *sftp = libssh2_sftp_init(session);
    if (!sftp)
        Fail("sftp", session);
    // put takes LOCAL (argv[8]) as its source and REMOTE (argv[7]) as its target, the reverse of
    // get's order.
    if (mode == "get")
        Get(sftp, session, argv[7], argv[8], bufferSize);
    else if (mode == "put")
        Put(sftp, session, argv[8], argv[7], bufferSize);
    else if (mode == "many")
        Many(sftp, session, argv[7], argv[8]);
    else
        Fail("unknown mode " + mode);
    // Teardown runs inside out: SFTP channel, session, socket, then the library.
    libssh2_sftp_shutdown(sftp);
    libssh2_session_disconnect(session, "done");
    libssh2_session_free(session);
    ::close(sock);
    libssh2_exit();
    return 0;
}
