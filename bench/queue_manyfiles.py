#!/usr/bin/python3
"""Many small files down and up through the transfer queue and tarnel-cli, beside lftp mirror.

Uses the private vsftpd of ftp_throughput.py on 127.0.0.1 and moves --count files of --size
KiB with --threads in parallel: the queue driver (its MaxThread), `tarnel-cli get/put
--parallel`, `tarnel-cli mirror [--reverse] --parallel`, `lftp mirror --parallel` and
`mirror -R --parallel`. With --all also the queue
with one connection per item (--no-reuse), Python ftplib with a connection per file and a
curl process per file (these two downloads only). Prints wall seconds, client CPU and the
server's CPU per file for every client and direction, and the time ratio of ours to lftp
measured in the same run; every copy is checked byte for byte.

    queue_manyfiles.py --driver build/bench/bench/tarnel-queuedl --cli build/bench/src/cli/tarnel-cli
                       [--count 1000] [--size 4] [--threads 4] [--repeat 2] [--only get|put] [--all]
"""
import argparse
import filecmp
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_throughput import start_private_vsftpd, timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def commands(client, direction, args, port, remote, local):
    """The commands of one client; `remote` is the server folder's path (this vsftpd does
    not chroot, so it is the real path), `local` the local folder."""
    n = str(args.threads)
    if client in ("queue", "queue1"):
        cmd = [args.driver, direction, "127.0.0.1", str(port), "anonymous", "bench@", remote, str(args.count), local, n]
        return [cmd + (["--no-reuse"] if client == "queue1" else [])]
    if client == "cli":
        url = "ftp://anonymous@127.0.0.1:%d%s/" % (port, remote)
        common = ["--parallel", n, "--passive", "--binary", "--overwrite", "--retries", "1"]
        if direction == "get":
            return [[args.cli, "get"] + common + [url, local]]
        return [[args.cli, "put"] + common + [local, url]]
    if client == "mirror":
        url = "ftp://anonymous@127.0.0.1:%d%s" % (port, remote)
        common = ["--parallel", n, "--passive", "--binary", "--retries", "1"]
        if direction == "get":
            return [[args.cli, "mirror"] + common + [url, local]]
        return [[args.cli, "mirror", "--reverse"] + common + [url, local]]
    if client == "lftp":
        mirror = ("mirror --parallel=%s %s %s" % (n, remote, local) if direction == "get"
                  else "mirror -R --parallel=%s %s %s" % (n, local, remote))
        script = ("set ftp:passive-mode on; set ftp:prefer-epsv no; set net:max-retries 1; "
                  "open -u anonymous,bench@ -p %d 127.0.0.1; %s" % (port, mirror))
        return [["lftp", "-c", script]]
    if client == "ftplib":
        return [[sys.executable, os.path.join(HERE, "ftplib_items.py"), "127.0.0.1", str(port), "anonymous",
                 "bench@", remote, str(args.count), local, n]]
    if client == "curl":
        os.makedirs(local, exist_ok=True)
        # curl walks the URL's folders from the log-in folder: give the path from there.
        below_root = os.path.relpath(remote, args.root)
        return [["curl", "-s", "-S", "--disable-epsv", "-o", os.path.join(local, "f%d" % i),
                 "ftp://127.0.0.1:%d/%s/f%d" % (port, below_root, i)] for i in range(args.count)]
    raise ValueError(client)


def server_cpu(pid):
    """CPU seconds of vsftpd and of every session it has reaped, once its sessions ended."""
    end = time.time() + 10
    while time.time() < end:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            if not f.read().strip():
                break
        time.sleep(0.02)
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = sum(int(v) for v in fields[11:15])  # utime, stime, cutime, cstime
    return ticks / os.sysconf("SC_CLK_TCK")


def received(client, direction, local, remote):
    """Where a client put the files: `tarnel-cli get` of a folder adds the folder's name, and
    `tarnel-cli put` of a folder creates it below the target."""
    if client == "cli":
        return os.path.join(local, "many") if direction == "get" else os.path.join(remote, os.path.basename(local))
    return local if direction == "get" else remote


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", required=True, help="the tarnel-queuedl driver")
    parser.add_argument("--cli", required=True, help="tarnel-cli")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--size", type=int, default=4, help="KiB per file")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=2, help="runs per client; the best one counts")
    parser.add_argument("--only", choices=["get", "put"])
    parser.add_argument("--all", action="store_true", help="also the queue without reuse, ftplib and curl")
    args = parser.parse_args()
    directions = [args.only] if args.only else ["get", "put"]

    work = tempfile.mkdtemp(prefix="tarnel-qbench-")
    os.chmod(work, 0o755)
    os.environ["TARNEL_HOME"] = os.path.join(work, "profile")  # tarnel-cli's settings stay here
    vsftpd = None
    try:
        root = args.root = os.path.join(work, "root")
        many = os.path.join(root, "pub", "many")
        source = os.path.join(work, "source", "many")
        os.makedirs(many)
        os.makedirs(source)
        os.chmod(os.path.join(root, "pub"), 0o777)
        names = ["f%d" % i for i in range(args.count)]
        for name in names:
            data = os.urandom(args.size << 10)
            for folder in (many, source):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
                os.chmod(os.path.join(folder, name), 0o644)  # anonymous downloads need world-readable files
        vsftpd, port = start_private_vsftpd(work, root, "max_clients=0\nmax_per_ip=0\nanon_mkdir_write_enable=YES\n")

        best = {}
        for _ in range(args.repeat):
            for direction in directions:
                clients = ["queue", "cli", "mirror", "lftp"]
                if args.all:
                    clients += ["queue1"] + (["ftplib", "curl"] if direction == "get" else [])
                for client in clients:  # interleaved, so drift hits every client alike
                    if direction == "get":
                        remote, local = many, os.path.join(work, "out-" + client)
                        shutil.rmtree(local, ignore_errors=True)
                    else:
                        remote, local = os.path.join(root, "pub", "up-" + client), source
                        shutil.rmtree(remote, ignore_errors=True)
                        os.makedirs(remote)
                        os.chmod(remote, 0o777)
                    cpu_before = server_cpu(vsftpd.pid)
                    seconds = cpu = 0.0
                    for cmd in commands(client, direction, args, port, remote, local):
                        s, c = timed(cmd)
                        seconds += s
                        cpu += c
                    server = server_cpu(vsftpd.pid) - cpu_before
                    got = received(client, direction, local, remote)
                    want = many if direction == "get" else source
                    match, mismatch, errors = filecmp.cmpfiles(want, got, names, shallow=False)
                    if mismatch or errors:
                        raise RuntimeError("%s %s: %d files differ, %d missing"
                                           % (client, direction, len(mismatch), len(errors)))
                    key = (client, direction)
                    if key not in best or seconds < best[key][0]:
                        best[key] = (seconds, cpu, server)

        print("%d files of %d KiB, %d in parallel, vsftpd on 127.0.0.1 (anonymous)"
              % (args.count, args.size, args.threads))
        print("%-6s %-4s %9s %9s %9s %14s" % ("client", "dir", "seconds", "files/s", "CPU s", "server ms/file"))
        for (client, direction), (seconds, cpu, server) in sorted(best.items(), key=lambda kv: (kv[0][1], kv[0][0])):
            print("%-6s %-4s %9.2f %9.1f %9.2f %14.2f" % (client, direction, seconds, args.count / seconds, cpu,
                                                          1000.0 * server / args.count))
        print()
        for direction in directions:
            lftp = best[("lftp", direction)][0]
            for client in ("queue", "cli", "mirror", "queue1"):
                if (client, direction) in best:
                    print("%-6s %s: lftp time / ours = %.2f (>= 1 is as fast as lftp or faster)"
                          % (client, direction, lftp / best[(client, direction)][0]))
    finally:
        if vsftpd:
            vsftpd.terminate()
            vsftpd.wait(5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
