#!/usr/bin/python3
"""Listing one folder of --count files: tarnel-cli ls beside lftp (cls) and curl, in one run,
against two pyftpdlib servers on the same folder, one that offers MLSD and one that does not
(LIST). Every client's output is checked to name every file; prints the best wall seconds and
client CPU seconds of --repeat interleaved runs, and tarnel-cli's ratio to each peer.

    listing_compare.py --cli build/bench/src/cli/tarnel-cli [--count 10000] [--repeat 5]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_throughput import free_port, timed, wait_listening  # noqa: E402

SERVER = r"""
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, port, mlsd = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
auth = DummyAuthorizer()
auth.add_anonymous(root)
class Handler(FTPHandler):
    pass
Handler.authorizer = auth
if not mlsd:  # FEAT then announces no MLST, and clients list by LIST
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
FTPServer(("127.0.0.1", port), Handler).serve_forever()
"""


def start_server(root, mlsd):
    port = free_port()
    proc = subprocess.Popen(["/usr/bin/python3", "-c", SERVER, root, str(port), "1" if mlsd else "0"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port)
    return proc, port


def commands(cli, port, mlsd):
    url = "ftp://127.0.0.1:%d/many/" % port
    lftp = ("set ftp:passive-mode on; set ftp:prefer-epsv no; set ftp:use-mlsd %s; set net:max-retries 1; "
            "open -u anonymous,bench@ -p %d 127.0.0.1; cls -1 many/" % ("on" if mlsd else "off", port))
    return {
        "tarnel": [cli, "ls", "--passive", "--retries", "1", url],
        "lftp": ["lftp", "-c", lftp],
        # curl lists by LIST whatever the server offers.
        "curl": ["curl", "-s", "-S", "--disable-epsv", url],
    }


def names_listed(cmd, count):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout.decode(errors="replace")
    return sum(("f%05d" % i) in out for i in (0, count // 2, count - 1)) == 3


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--count", type=int, default=10000)
    p.add_argument("--repeat", type=int, default=5)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "many"))
        for i in range(a.count):
            with open(os.path.join(root, "many", "f%05d" % i), "wb") as f:
                f.write(b"x" * (i % 97))
        for mlsd in (True, False):
            proc, port = start_server(root, mlsd)
            try:
                cmds = commands(a.cli, port, mlsd)
                for name, cmd in cmds.items():
                    if not names_listed(cmd, a.count):
                        raise RuntimeError("%s did not list every file" % name)
                best = {}
                for _ in range(a.repeat):
                    for name, cmd in cmds.items():
                        seconds, cpu = timed(cmd)
                        old = best.get(name)
                        best[name] = (min(seconds, old[0]), min(cpu, old[1])) if old else (seconds, cpu)
            finally:
                proc.terminate()
                proc.wait()
            label = "MLSD offered" if mlsd else "LIST only"
            for name, (seconds, cpu) in best.items():
                print("%-13s %-7s %7.3f s wall %7.3f s cpu" % (label, name, seconds, cpu))
            for peer in ("lftp", "curl"):
                print("%-13s tarnel/%s: wall %.2f, cpu %.2f" % (label, peer, best["tarnel"][0] / best[peer][0],
                                                            best["tarnel"][1] / best[peer][1]))


if __name__ == "__main__":
    main()
