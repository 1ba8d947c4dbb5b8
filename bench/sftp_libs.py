#!/usr/bin/python3
"""SFTP throughput of libssh and libssh2 beside curl, lftp and OpenSSH's sftp, in one run.

Starts a private sshd (tests/support/sftpd.py) on 127.0.0.1, moves one file of --size MiB down
and up with each client, and --files files of 4 KiB down on one session; checks every copy.
Each (case, client) runs --rounds times, the clients interleaved within each round; the median
wall time counts, with the client's CPU time (user + system, its ssh included) of that run.

    sftp_libs.py --bin build/sftp-bench [--size 256] [--files 1000] [--rounds 3]
"""
import argparse
import ctypes
import filecmp
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SFTPD = os.path.join(HERE, "..", "tests", "support", "sftpd.py")


def timed(cmd, stdin_text=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(cmd, input=stdin_text, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    # lftp and sftp leave their ssh to exit on its own; it is reparented here (the server is
    # no child of this process) and its CPU time counts once it has been waited for.
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd[:3]), result.stderr.strip()[-500:]))
    return seconds, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), result.stderr


def start_sshd(work):
    """Starts sftpd.py detached (a grandchild whose parent has gone), then makes this process the
    reaper of its later descendants. The server stops when the returned pipe end is closed."""
    facts_r, facts_w = os.pipe()
    stop_r, stop_w = os.pipe()
    child = os.fork()
    if child == 0:
        os.setsid()
        if os.fork() == 0:
            os.dup2(stop_r, 0)
            os.dup2(facts_w, 1)
            os.execv(sys.executable, [sys.executable, SFTPD, os.path.join(work, "sshd")])
        os._exit(0)
    os.waitpid(child, 0)
    os.close(stop_r)
    os.close(facts_w)
    ctypes.CDLL(None).prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
    facts = {}
    with os.fdopen(facts_r) as out:
        for line in out:
            line = line.strip()
            if line == "ready":
                return stop_w, facts
            key, _, value = line.partition("=")
            facts[key] = value
    raise RuntimeError("sftpd.py did not start")


def stop_sshd(stop_w, facts):
    os.close(stop_w)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", int(facts["port"])), timeout=0.2).close()
        except OSError:
            break
        time.sleep(0.05)


class Clients:
    def __init__(self, a, facts, local):
        self.a, self.f, self.local = a, facts, local
        self.port, self.user, self.key = facts["port"], facts["user"], facts["key"]
        self.ssh_opts = ["-o", "UserKnownHostsFile=" + facts["known_hosts"], "-o", "StrictHostKeyChecking=yes",
                         "-o", "BatchMode=yes", "-i", self.key]

    def lib(self, program, mode, remote, local, extra=(), env_cipher=None):
        cmd = [os.path.join(self.a.bin, program), mode, "127.0.0.1", self.port, self.user, self.key,
               self.f["known_hosts"], remote, local] + list(extra)
        return (["env", "SFTP_CIPHER=" + env_cipher] + cmd) if env_cipher else cmd

    def command(self, client, case, remote, local, names):
        """(argv, standard input) for one run; case is get, put or many."""
        many_input = "".join("%s %d\n" % (n, 4096) for n in names)
        if client.startswith("libssh2"):
            return self.lib("sftp_libs_ssh2", case, remote, local), many_input
        if client.startswith("libssh"):
            cipher = "aes128-ctr" if client.endswith("aes") else None
            mode = "put-seq" if client.endswith("seq") else case
            extra = ["32768", "16"] if case != "many" else []
            return self.lib("sftp_libs_ssh", mode, remote, local, extra, cipher), many_input
        url = "sftp://127.0.0.1:%s" % self.port
        if client == "curl":
            cmd = ["curl", "-sS", "-k", "-u", self.user + ":", "--key", self.key, "--pubkey", self.key + ".pub"]
            if case == "get":
                return cmd + ["-o", local, url + remote], None
            if case == "put":
                return cmd + ["-T", local, url + remote], None
            config = "".join('url = "%s%s/%s"\noutput = "%s/%s"\n' % (url, remote, n, local, n) for n in names)
            return cmd + ["-K", "-"], config
        if client == "lftp":
            script = ("set sftp:connect-program \"ssh -a -x %s\"; set net:max-retries 1; set xfer:clobber yes; "
                      "open -u %s, -p %s sftp://127.0.0.1; " % (" ".join(self.ssh_opts), self.user, self.port))
            if case == "get":
                return ["lftp", "-c", script + "get %s -o %s" % (remote, local)], None
            if case == "put":
                return ["lftp", "-c", script + "put %s -o %s" % (local, remote)], None
            return ["lftp", "-c", script + "mget -O %s %s/*" % (local, remote)], None
        if client == "sftp":
            cmd = ["sftp", "-q", "-b", "-", "-P", self.port] + self.ssh_opts + [self.user + "@127.0.0.1"]
            if case == "get":
                return cmd, "get %s %s\n" % (remote, local)
            if case == "put":
                return cmd, "put %s %s\n" % (local, remote)
            return cmd, "get %s/* %s\n" % (remote, local)
        raise ValueError(client)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True, help="folder with sftp_libs_ssh and sftp_libs_ssh2")
    p.add_argument("--size", type=int, default=256, help="MiB")
    p.add_argument("--files", type=int, default=1000)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--clients", default="libssh,libssh-aes,libssh-seq,libssh2,curl,lftp,sftp")
    p.add_argument("--cases", default="get,put,many")
    a = p.parse_args()
    clients, cases = a.clients.split(","), a.cases.split(",")
    work = tempfile.mkdtemp(prefix="sftp-libs-")
    stop_w, facts = start_sshd(work)
    try:
        home, local = facts["home"], os.path.join(work, "local")
        os.makedirs(local)
        with open(os.path.join(home, "big.bin"), "wb") as f:
            for _ in range(a.size):
                f.write(os.urandom(1 << 20))
        shutil.copy(os.path.join(home, "big.bin"), os.path.join(local, "src.bin"))
        names = ["f%04d.bin" % i for i in range(a.files)]
        os.makedirs(os.path.join(home, "many"))
        for n in names:
            with open(os.path.join(home, "many", n), "wb") as f:
                f.write(os.urandom(4096))
        for root, dirs, files in os.walk(home):
            for n in dirs + files:
                os.chmod(os.path.join(root, n), 0o755 if n in dirs else 0o644)
        cc = Clients(a, facts, local)
        runs, ciphers = {}, {}
        for rnd in range(a.rounds):
            for case in cases:
                for client in clients:
                    if client == "libssh-seq" and case != "put":
                        continue
                    tag = "%s-%d" % (client, rnd)
                    if case == "get":
                        remote, dest = os.path.join(home, "big.bin"), os.path.join(local, "big.bin")
                    elif case == "put":
                        remote, dest = os.path.join(home, tag + ".bin"), os.path.join(local, "src.bin")
                    else:
                        remote, dest = os.path.join(home, "many"), os.path.join(local, "many")
                        shutil.rmtree(dest, ignore_errors=True)
                        os.makedirs(dest)
                    cmd, text = cc.command(client, case, remote, dest, names)
                    seconds, cpu, err = timed(cmd, text)
                    for line in err.splitlines():
                        if line.startswith("cipher "):
                            ciphers[client] = line
                    if case == "get":
                        same = filecmp.cmp(os.path.join(home, "big.bin"), dest, shallow=False)
                        os.remove(dest)
                    elif case == "put":
                        same = filecmp.cmp(dest, remote, shallow=False)
                        os.remove(remote)
                    else:
                        same = filecmp.cmpfiles(os.path.join(home, "many"), dest, names, shallow=False)[0] == names
                    if not same:
                        raise RuntimeError("%s %s: the copy differs" % (client, case))
                    runs.setdefault((case, client), []).append((seconds, cpu))
                    print("round %d %-5s %-11s %7.2f s  cpu %6.2f s" % (rnd + 1, case, client, seconds, cpu), flush=True)
    finally:
        stop_sshd(stop_w, facts)
        shutil.rmtree(work, ignore_errors=True)

    print("\nnegotiated: " + "; ".join("%s %s" % (c, ciphers[c]) for c in ciphers))
    print("median of %d rounds; MiB/s for get/put of %d MiB, files/s for %d files of 4 KiB" % (a.rounds, a.size, a.files))
    print("wall-time ratios to curl and lftp: below 1 is faster")
    print("%-5s %-11s %8s %9s %8s %9s %9s" % ("case", "client", "wall s", "rate", "cpu s", "/curl", "/lftp"))
    for case in cases:
        median = {}
        for client in clients:
            if (case, client) in runs:
                rs = sorted(runs[(case, client)])
                median[client] = rs[len(rs) // 2]
        for client, (s, cpu) in median.items():
            rate = (a.size / s) if case != "many" else (a.files / s)
            ratios = ["%9.2f" % (s / median[peer][0]) if peer in median else "%9s" % "-" for peer in ("curl", "lftp")]
            print("%-5s %-11s %8.2f %9.1f %8.2f %s" % (case, client, s, rate, cpu, " ".join(ratios)))


if __name__ == "__main__":
    main()
