#!/usr/bin/python3
"""The cost of checking a download by the server's digest, on loopback, in one run.

A private ProFTPD with mod_digest serves one file of --size MiB. Timed, interleaved, best of
--repeat: tarnel-cli get --no-verify; tarnel-cli get --verify (SHA-256: the server's HASH
against the digest taken while the bytes arrive); lftp get followed by sha256sum of the copy
(what a user of a client that does not check would have to do). Prints wall and CPU seconds
and the ratios of the verified download to the other two, once per link speed of --links
(Mbit/s, ProFTPD's TransferRate; 0 is loopback unlimited). Unlimited, the copy itself is a
memory-bound race on this machine's cores, which the two digests (the server's, the client's)
share; at a network's speed the digests run while the bytes travel.

    verify_compare.py --cli build/bench/src/cli/tarnel-cli [--size 1024] [--repeat 3] [--links 0,1000]
"""
import argparse
import filecmp
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_throughput import best_of_interleaved, free_port, wait_listening  # noqa: E402

# "secret" as crypt(3) SHA-512, as the tests' ProFTPD has it.
SECRET_HASH = "$6$tarneltest$gsR5PS1P3UWwg/tyVVr37yX9vd87fCHGF58W5yWQAxlMAVZkpd0q5R91NIx9Cw0fQGh/RoyynuFJLXxECEdXA."


def timed_output(cmd):
    """timed() that keeps standard output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], result.stderr.decode(errors="replace").strip()))
    return seconds, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), result.stdout


def start_proftpd(work, home, mbits=0):
    import grp
    import pwd
    port = free_port()
    passwd = os.path.join(work, "passwd")
    with open(passwd, "w") as f:
        f.write("tester:%s:%d:%d::%s:/bin/sh\n" % (SECRET_HASH, os.getuid(), os.getgid(), home))
    os.chmod(passwd, 0o600)
    conf = os.path.join(work, "proftpd.conf")
    with open(conf, "w") as f:
        f.write("ServerType standalone\nServerName bench\nDefaultAddress 127.0.0.1\nSocketBindTight on\n"
                "UseIPv6 off\nPort %d\nUser %s\nGroup %s\nPidFile %s/proftpd.pid\nScoreboardFile %s/scoreboard\n"
                "DelayTable none\nWtmpLog off\nTransferLog none\nSystemLog %s/system.log\nUseReverseDNS off\n"
                "AuthOrder mod_auth_file.c\nAuthUserFile %s\nRequireValidShell off\nRootLogin on\n"
                "AllowOverwrite on\nUmask 022\nMaxInstances 20\nLoadModule mod_digest.c\nDigestEngine on\n"
                % (port, pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name, work, work, work,
                   passwd))
        if mbits:
            f.write("TransferRate RETR %.1f\n" % (mbits * 1000.0 / 8 / 1.024))  # KiB/s
    server = subprocess.Popen(["/usr/sbin/proftpd", "-n", "-q", "-c", conf],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port)
    return server, port


def measure(a, source, local, port, link):
    url = "ftp://tester@127.0.0.1:%d/%s" % (port, source)
    target = os.path.join(local, "big.bin")
    lftp = ("set ftp:passive-mode on; set ftp:prefer-epsv no; set net:max-retries 1; set xfer:clobber yes; "
            "open -u tester,secret -p %d 127.0.0.1; get %s -o %s" % (port, source, target))
    cli = [a.cli, "get", "--passive", "--overwrite", "--binary", "--retries", "1", "--json", url, target]
    clients = {
        "unverified": [cli + ["--no-verify"]],
        "verified": [cli + ["--verify"]],
        "lftp+sha256sum": [["lftp", "-c", lftp], ["sha256sum", target]],
    }

    def run_once(case, client, tag):
        seconds = cpu = 0.0
        for cmd in clients[client]:
            s, c, out = timed_output(cmd)
            seconds += s
            cpu += c
        if client == "verified" and b'"verified":"SHA-256"' not in out:
            raise RuntimeError("the verified download was not checked: %s" % out.decode())
        if not filecmp.cmp(source, target, shallow=False):
            raise RuntimeError("%s: the copy differs" % client)
        os.remove(target)
        return seconds, cpu

    best = best_of_interleaved(["get"], list(clients), a.repeat, run_once)
    print("one file of %d MiB from ProFTPD with mod_digest on loopback, %s; passive; best of %d"
          % (a.size, link, a.repeat))
    print("%-16s %10s %8s" % ("client", "seconds", "CPU s"))
    for client in clients:
        s, c = best[("get", client)]
        print("%-16s %10.2f %8.2f" % (client, s, c))
    v, vc = best[("get", "verified")]
    for peer in ("unverified", "lftp+sha256sum"):
        s, c = best[("get", peer)]
        print("verified / %-16s time %.2f  CPU %.2f" % (peer, v / s, vc / c if c > 0 else float("nan")))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="the tarnel-cli binary")
    parser.add_argument("--size", type=int, default=1024, help="MiB of the file")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--links", default="0,1000", help="link speeds in Mbit/s, 0: unlimited")
    a = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarnel-vbench-")
    server = None
    try:
        home, local = os.path.join(work, "home"), os.path.join(work, "local")
        for folder in (home, local, os.path.join(work, "profile")):
            os.makedirs(folder)
        os.environ["TARNEL_HOME"] = os.path.join(work, "profile")  # no stored settings of the user
        os.environ["TARNEL_PASSWORD"] = "secret"
        source = os.path.join(home, "big.bin")
        with open(source, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(a.size):
                f.write(chunk)
        for mbits in [int(x) for x in a.links.split(",")]:
            server, port = start_proftpd(work, home, mbits)
            measure(a, source, local, port, "unlimited" if not mbits else "%d Mbit/s" % mbits)
            server.terminate()
            server.wait(5)
            server = None
    finally:
        if server:
            server.terminate()
            server.wait(5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
