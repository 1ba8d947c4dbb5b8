// libssh (0.10) side of bench/sftp_libs.sh: one SFTP transfer through libssh, as fast as its
// public API allows, so that it can be timed beside libssh2, curl and lftp.
//
//   sftp_libs_ssh get|put|put-seq|many HOST PORT USER KEY KNOWN_HOSTS REMOTE LOCAL [CHUNK] [IN_FLIGHT]
//
// get: reads pipelined with sftp_async_read_begin/sftp_async_read, IN_FLIGHT requests of CHUNK.
// put-seq: sftp_write of CHUNK at a time, each waiting for its reply (all that 0.10 offers).
// put: SSH_FXP_WRITE requests written to the SFTP channel by hand, IN_FLIGHT unanswered at once,
//      to show what libssh could do with pipelined writes (0.11 has sftp_aio_begin_write).
// many: REMOTE is a folder, LOCAL a folder; every file NAME SIZE listed on standard input is
//      opened, read and closed in turn on one session.
// SFTP_CIPHER in the environment sets the cipher. Prints the negotiated cipher and MAC.
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

namespace {
[[noreturn]] void Fail(const std::string &what, ssh_session session = nullptr)
{
    std::fprintf(stderr, "%s%s%s\n", what.c_str(), session ? ": " : "", session ? ssh_get_error(session) : "");
    std::exit(1);
}

ssh_session Connect(const char *host, int port, const char *user, const char *key, const char *knownHosts)
{
    ssh_session session = ssh_new();
    ssh_options_set(session, SSH_OPTIONS_HOST, host);
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, user);
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts);
    ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // Off by default in libssh: Nagle's delay would stall every request that waits for a reply.
    const int noDelay = 1;
    ssh_options_set(session, SSH_OPTIONS_NODELAY, &noDelay);
    if (const char *cipher = std::getenv("SFTP_CIPHER")) {
        ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, cipher);
        ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, cipher);
    }
    if (ssh_connect(session) != SSH_OK)
        Fail("connect", session);
    if (ssh_session_is_known_server(session) != SSH_KNOWN_HOSTS_OK)
        Fail("host key not in known_hosts", session);
    ssh_key privateKey = nullptr;
    if (ssh_pki_import_privkey_file(key, nullptr, nullptr, nullptr, &privateKey) != SSH_OK)
        Fail("key");
    if (ssh_userauth_publickey(session, nullptr, privateKey) != SSH_AUTH_SUCCESS)
        Fail("log-in", session);
    ssh_key_free(privateKey);
    std::fprintf(stderr, "cipher %s mac %s\n", ssh_get_cipher_out(session), ssh_get_hmac_out(session));
    return session;
}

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

void Get(sftp_session sftp, const char *remote, const char *local, uint32_t chunk, size_t inFlight)
{
    sftp_file file = sftp_open(sftp, remote, O_RDONLY, 0);
    if (!file)
        Fail("open", sftp->session);
    sftp_attributes attributes = sftp_fstat(file);
    const uint64_t size = attributes->size;
    sftp_attributes_free(attributes);
    const int out = ::open(local, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(chunk);
    std::deque<int> pending;
    uint64_t asked = 0, received = 0;
    while (received < size) {
        while (pending.size() < inFlight && asked < size) {
            const int id = sftp_async_read_begin(file, chunk);
            if (id < 0)
                Fail("read request", sftp->session);
            pending.push_back(id);
            asked += chunk;
        }
        const int n = sftp_async_read(file, buffer.data(), chunk, uint32_t(pending.front()));
        pending.pop_front();
        if (n < 0)
            Fail("read", sftp->session);
        // Replies come in order of the requests; a short one before the end would leave a hole.
        if (uint32_t(n) < chunk && received + uint64_t(n) < size)
            Fail("short read at " + std::to_string(received));
        WriteAll(out, buffer.data(), size_t(n));
        received += uint64_t(n);
    }
    for (int id : pending)  // requests past the end: their replies must be read before close
        sftp_async_read(file, buffer.data(), chunk, uint32_t(id));
    ::close(out);
    sftp_close(file);
}

void PutSequential(sftp_session sftp, const char *local, const char *remote, size_t chunk)
{
    const int in = ::open(local, O_RDONLY);
    sftp_file file = sftp_open(sftp, remote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || !file)
        Fail("open", sftp->session);
    std::vector<char> buffer(chunk);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), chunk)) > 0) {
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = sftp_write(file, buffer.data() + done, size_t(n - done));
            if (w <= 0)
                Fail("write", sftp->session);
            done += w;
        }
    }
    ::close(in);
    sftp_close(file);
}

// The SFTP wire format: big-endian integers, strings with a 32-bit length.
void Put32(std::string &out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

uint32_t Get32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void ChannelWriteAll(ssh_channel channel, const char *data, size_t size, ssh_session session)
{
    while (size > 0) {
        const int n = ssh_channel_write(channel, data, uint32_t(size));
        if (n <= 0)
            Fail("channel write", session);
        data += n;
        size -= size_t(n);
    }
}

void ChannelReadAll(ssh_channel channel, unsigned char *data, size_t size, ssh_session session)
{
    while (size > 0) {
        const int n = ssh_channel_read(channel, data, uint32_t(size), 0);
        if (n <= 0)
            Fail("channel read", session);
        data += n;
        size -= size_t(n);
    }
}

// Reads one SSH_FXP_STATUS reply and fails unless it is SSH_FX_OK.
void ReadWriteReply(sftp_session sftp)
{
    unsigned char header[4];
    ChannelReadAll(sftp->channel, header, 4, sftp->session);
    std::vector<unsigned char> body(Get32(header));
    ChannelReadAll(sftp->channel, body.data(), body.size(), sftp->session);
    if (body.size() < 9 || body[0] != SSH_FXP_STATUS || Get32(&body[5]) != SSH_FX_OK)
        Fail("write refused");
}

void PutPipelined(sftp_session sftp, const char *local, const char *remote, size_t chunk, size_t inFlight)
{
    const int in = ::open(local, O_RDONLY);
    sftp_file file = sftp_open(sftp, remote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || !file)
        Fail("open", sftp->session);
    const std::string handle(static_cast<const char *>(ssh_string_data(file->handle)), ssh_string_len(file->handle));
    std::vector<char> buffer(chunk);
    std::string packet;
    uint64_t offset = 0;
    size_t pending = 0;
    ssize_t n;
    while ((n = ::read(in, buffer.data(), chunk)) > 0) {
        if (pending == inFlight) {
            ReadWriteReply(sftp);
            --pending;
        }
        packet.clear();
        Put32(packet, uint32_t(1 + 4 + 4 + handle.size() + 8 + 4 + size_t(n)));
        packet.push_back(char(SSH_FXP_WRITE));
        Put32(packet, ++sftp->id_counter);
        Put32(packet, uint32_t(handle.size()));
        packet += handle;
        Put32(packet, uint32_t(offset >> 32));
        Put32(packet, uint32_t(offset));
        Put32(packet, uint32_t(n));
        packet.append(buffer.data(), size_t(n));
        ChannelWriteAll(sftp->channel, packet.data(), packet.size(), sftp->session);
        offset += uint64_t(n);
        ++pending;
    }
    while (pending-- > 0)
        ReadWriteReply(sftp);
    ::close(in);
    sftp_close(file);
}

// Each line of standard input: NAME SIZE.
void Many(sftp_session sftp, const std::string &remoteDir, const std::string &localDir)
{
    std::string name;
    uint64_t size;
    std::vector<char> buffer;
    while (std::cin >> name >> size) {
        sftp_file file = sftp_open(sftp, (remoteDir + "/" + name).c_str(), O_RDONLY, 0);
        if (!file)
            Fail("open " + name, sftp->session);
        buffer.resize(size_t(size));
        size_t got = 0;
        while (got < size) {
            const ssize_t n = sftp_read(file, buffer.data() + got, size_t(size) - got);
            if (n <= 0)
                Fail("read " + name, sftp->session);
            got += size_t(n);
        }
        sftp_close(file);
        const int out = ::open((localDir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        WriteAll(out, buffer.data(), got);
        ::close(out);
    }
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 9) {
        std::fprintf(stderr, "usage: %s get|put|put-seq|many HOST PORT USER KEY KNOWN_HOSTS REMOTE LOCAL [CHUNK] "
                             "[IN_FLIGHT]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const uint32_t chunk = argc > 9 ? uint32_t(std::atoi(argv[9])) : 32768;
    const size_t inFlight = argc > 10 ? size_t(std::atoi(argv[10])) : 64;
    ssh_session session = Connect(argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
    sftp_session sftp = sftp_new(session);
    if (!sftp || sftp_init(sftp) != SSH_OK)
        Fail("sftp", session);
    if (mode == "get")
        Get(sftp, argv[7], argv[8], chunk, inFlight);
    else if (mode == "put")
        PutPipelined(sftp, argv[8], argv[7], chunk, inFlight);
    else if (mode == "put-seq")
        PutSequential(sftp, argv[8], argv[7], chunk);
    else if (mode == "many")
        Many(sftp, argv[7], argv[8]);
    else
        Fail("unknown mode " + mode);
    sftp_free(sftp);
    ssh_disconnect(session);
    ssh_free(session);
    return 0;
}
