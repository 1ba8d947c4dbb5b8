#!/usr/bin/python3
"""FTPS throughput of tarnel-cli beside curl --ssl-reqd and lftp, in one run.

Starts a private vsftpd on 127.0.0.1 that requires TLS for the log-in and every data
connection, with TLS session reuse (vsftpd's default require_ssl_reuse), and a certificate
made now; moves one file of --size MiB (default 1024) down and up in passive mode with each
client, checks every copy, and prints wall and client CPU seconds with tarnel-cli's ratio to
each peer. Each case runs --repeat times, interleaved; the best counts.

    ftps.py --cli build/bench/src/cli/tarnel-cli [--size 1024] [--repeat 2]
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_throughput import best_of_interleaved, print_ratios, start_private_vsftpd, timed  # noqa: E402

TLS_CONF = """ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
rsa_cert_file={cert}
rsa_private_key_file={key}
"""


def make_certificate(work):
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=localhost"], check=True, capture_output=True)
    printed = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                             check=True, capture_output=True, text=True).stdout
    return cert, key, printed.strip().split("=", 1)[1]


def command(client, case, a, port, root, local, fingerprint, tag):
    big = os.path.join(root, "pub", "big.bin")
    if client == "tarnel":
        # This vsftpd does not chroot: tarnel-cli's paths are absolute, so the real ones.
        url = "ftps://127.0.0.1:%d" % port
        opts = ["--passive", "--overwrite", "--binary", "--retries", "1", "--tls-trust", fingerprint]
        if case == "get":
            return [a.cli, "get"] + opts + [url + big, os.path.join(local, "big.bin")]
        return [a.cli, "put"] + opts + [os.path.join(local, "src.bin"), url + os.path.join(root, "pub", tag + ".bin")]
    if client == "curl":
        cmd = ["curl", "-s", "-S", "--ssl-reqd", "-k", "--disable-epsv"]
        url = "ftp://127.0.0.1:%d/pub/" % port
        if case == "get":
            return cmd + ["-o", os.path.join(local, "big.bin"), url + "big.bin"]
        return cmd + ["-T", os.path.join(local, "src.bin"), url + tag + ".bin"]
    if client == "lftp":
        script = ("set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:verify-certificate no; "
                  "set ftp:passive-mode on; set ftp:prefer-epsv no; set net:max-retries 1; set xfer:clobber yes; "
                  "open -u anonymous,bench@ -p %d 127.0.0.1; " % port)
        if case == "get":
            return ["lftp", "-c", script + "get pub/big.bin -o %s" % os.path.join(local, "big.bin")]
        return ["lftp", "-c", script + "put %s -o pub/%s.bin" % (os.path.join(local, "src.bin"), tag)]
    raise ValueError(client)


def check(case, root, local, tag):
    if case == "get":
        copy = os.path.join(local, "big.bin")
        same = filecmp.cmp(os.path.join(root, "pub", "big.bin"), copy, shallow=False)
    else:
        copy = os.path.join(root, "pub", tag + ".bin")
        same = filecmp.cmp(os.path.join(local, "src.bin"), copy, shallow=False)
    os.remove(copy)
    if not same:
        raise RuntimeError("%s %s: the copy differs" % (case, tag))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="the tarnel-cli binary")
    parser.add_argument("--size", type=int, default=1024, help="MiB of the file")
    parser.add_argument("--repeat", type=int, default=2)
    a = parser.parse_args()
    clients, cases = ["tarnel", "curl", "lftp"], ["get", "put"]

    work = tempfile.mkdtemp(prefix="tarnel-ftps-")
    vsftpd = None
    try:
        root, local = os.path.join(work, "root"), os.path.join(work, "local")
        for folder in (os.path.join(root, "pub"), local, os.path.join(work, "profile")):
            os.makedirs(folder)
        os.chmod(os.path.join(root, "pub"), 0o777)
        os.environ["TARNEL_HOME"] = os.path.join(work, "profile")  # no stored settings of the user
        with open(os.path.join(root, "pub", "big.bin"), "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(a.size):
                f.write(chunk)
        os.chmod(os.path.join(root, "pub", "big.bin"), 0o644)
        shutil.copyfile(os.path.join(root, "pub", "big.bin"), os.path.join(local, "src.bin"))
        cert, key, fingerprint = make_certificate(work)
        vsftpd, port = start_private_vsftpd(work, root, TLS_CONF.format(cert=cert, key=key))

        def run_once(case, client, tag):
            result = timed(command(client, case, a, port, root, local, fingerprint, tag))
            check(case, root, local, tag)
            return result

        best = best_of_interleaved(cases, clients, a.repeat, run_once)

        print("FTPS, one file of %d MiB, passive, vsftpd with TLS session reuse; best of %d" % (a.size, a.repeat))
        print("%-5s %-7s %10s %8s %10s" % ("case", "client", "seconds", "CPU s", "MiB/s"))
        for case in cases:
            for client in clients:
                s, c = best[(case, client)]
                print("%-5s %-7s %10.2f %8.2f %10.1f" % (case, client, s, c, a.size / s))
        print()
        print_ratios(best, cases)
    finally:
        if vsftpd:
            vsftpd.terminate()
            vsftpd.wait(5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
