#!/usr/bin/python3
"""A private SFTP-only OpenSSH sshd on 127.0.0.1 for tests and benchmarks.

Start (stays in the foreground until SIGTERM or SIGINT, or until its standard input, when a
pipe, is closed):

    python3 tests/support/sftpd.py DIR [--port N] [--host-key-type ed25519|ecdsa|rsa] [--auth-methods LIST]

DIR is a folder of the caller (a QTemporaryDir, say); it is made when missing, and it and the
folders above it inside the temp folder are made passable (o+x) for the log-in user. The helper
writes there a host key, user keys, authorized_keys, known_hosts, sshd_config, sshd.pid and
sshd.log, starts /usr/sbin/sshd -D -e on 127.0.0.1 (port 0, the default, picks a free one),
and when the server accepts connections prints, one per line on standard output:

    port=40123
    user=tarnel-sftp           the account every log-in method uses
    password=tarnel-sftp-pw    empty when password log-in is unavailable
    password_reason=...        why it is unavailable (not root); absent when available
    home=DIR/home              the session's start folder (paths are not chrooted), owned by
                               the user; files a test puts there must be readable by it, and
                               uploads belong to it
    key=DIR/user_ed25519       unencrypted private key (OpenSSH format; .pub beside it)
    key_passphrase_file=DIR/user_ed25519_pw   also authorized, encrypted with key_passphrase
    key_passphrase=tarnel-key-pw
    host_key=DIR/host_key      the server's private host key (.pub beside it)
    host_fingerprint=SHA256:...            as ssh-keygen -l prints it
    known_hosts=DIR/known_hosts            one plain line for [127.0.0.1]:port
    log=DIR/sshd.log           sshd's log: connections and log-ins
    ready

Log-in methods: public key (key and key_passphrase_file), password and keyboard-interactive
(PAM asks one "Password:" question). --auth-methods gives sshd's AuthenticationMethods, such as
"publickey,password": a key, then the password. Password and keyboard-interactive need root: the helper
then makes the local account tarnel-sftp (no shell, home /tmp/tarnel-sftp) when missing and
sets its password. Not root, the account is the caller's own and only public keys work.

Stop: send SIGTERM; sshd goes with it, after a SIGKILL too. Open sessions end with their clients.
Change the host key while it runs: `sftpd.py DIR --rekey [--host-key-type T]` makes a new key,
restarts the listener on the same port, rewrites known_hosts and prints host_fingerprint=...
and ready. A start in a DIR that already has a host key keeps it (so a restart on the same port
shows the same server).
"""
import argparse
import ctypes
import fcntl
import os
import pwd
import select
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

SSHD = "/usr/sbin/sshd"
USER = "tarnel-sftp"
PASSWORD = "tarnel-sftp-pw"
KEY_PASSPHRASE = "tarnel-key-pw"

CONFIG = """Port {port}
ListenAddress 127.0.0.1
HostKey {dir}/host_key
PidFile {dir}/sshd.pid
AuthorizedKeysFile {dir}/authorized_keys
StrictModes no
AllowUsers {user}
PubkeyAuthentication yes
PasswordAuthentication {password}
KbdInteractiveAuthentication {password}
UsePAM {password}
PermitRootLogin no
PermitEmptyPasswords no
Subsystem sftp internal-sftp
ForceCommand internal-sftp -d {dir}/home
PermitTTY no
AllowTcpForwarding no
AllowStreamLocalForwarding no
AllowAgentForwarding no
X11Forwarding no
PermitTunnel no
PrintMotd no
UseDNS no
MaxStartups 200
MaxAuthTries 20
LoginGraceTime 30
LogLevel VERBOSE
{auth_methods}"""


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2) as s:
            # sshd's banner, not just a socket someone else left open.
            s.settimeout(2)
            return s.recv(4).startswith(b"SSH-")
    except OSError:
        return False


def ensure_account(root):
    """The account the server lets in, and whether password log-in can work."""
    if not root:
        return pwd.getpwuid(os.getuid()).pw_name, "not root: sshd cannot check passwords"
    with open("/tmp/tarnel-sftp-account.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # tests start servers in parallel
        try:
            pwd.getpwnam(USER)
        except KeyError:
            run("useradd", "--no-create-home", "--home-dir", "/tmp/" + USER, "--shell", "/usr/sbin/nologin",
                "--user-group", USER)
        subprocess.run(["chpasswd"], input=("%s:%s\n" % (USER, PASSWORD)).encode(), check=True)
    return USER, None


def make_host_key(d, key_type):
    for suffix in ("", ".pub"):
        if os.path.exists(os.path.join(d, "host_key.new" + suffix)):
            os.remove(os.path.join(d, "host_key.new" + suffix))
    run("ssh-keygen", "-q", "-t", key_type, "-N", "", "-C", "tarnel-test-host", "-f", os.path.join(d, "host_key.new"))
    # Renamed into place so that a connection never reads half a key.
    os.rename(os.path.join(d, "host_key.new.pub"), os.path.join(d, "host_key.pub"))
    os.rename(os.path.join(d, "host_key.new"), os.path.join(d, "host_key"))


def host_facts(d, port):
    with open(os.path.join(d, "host_key.pub")) as f:
        key_type, blob = f.read().split()[:2]
    with open(os.path.join(d, "known_hosts"), "w") as f:
        f.write("[127.0.0.1]:%d %s %s\n" % (port, key_type, blob))
    printed = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", os.path.join(d, "host_key.pub")],
                             check=True, capture_output=True, text=True).stdout
    return printed.split()[1]


def open_path(d):
    """The user's side of sshd reads authorized_keys and works in home as that user, so every
    folder down to DIR must let others through; folders in the temp folder are opened so."""
    os.chmod(d, 0o711)
    tmp = os.path.realpath(tempfile.gettempdir())
    parent = os.path.dirname(os.path.realpath(d))
    while parent != "/":
        mode = os.stat(parent).st_mode
        if not mode & stat.S_IXOTH:
            if not parent.startswith(tmp + "/"):
                raise SystemExit("%s is closed to other users: put DIR under %s" % (parent, tmp))
            os.chmod(parent, stat.S_IMODE(mode) | stat.S_IXOTH)
        parent = os.path.dirname(parent)


def prepare(d, a, user, password_ok):
    os.makedirs(os.path.join(d, "home"), exist_ok=True)
    open_path(d)
    account = pwd.getpwnam(user)
    os.chown(os.path.join(d, "home"), account.pw_uid, account.pw_gid)
    if not os.path.exists(os.path.join(d, "host_key")):
        make_host_key(d, a.host_key_type)
    for name, passphrase in (("user_ed25519", ""), ("user_ed25519_pw", KEY_PASSPHRASE)):
        if not os.path.exists(os.path.join(d, name)):
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "tarnel-test-user", "-f",
                os.path.join(d, name))
    with open(os.path.join(d, "authorized_keys"), "w") as out:
        for name in ("user_ed25519", "user_ed25519_pw"):
            with open(os.path.join(d, name + ".pub")) as f:
                out.write(f.read())
    os.chmod(os.path.join(d, "authorized_keys"), 0o644)
    with open(os.path.join(d, "sshd_config"), "w") as f:
        f.write(CONFIG.format(port=a.port, dir=d, user=user, password="yes" if password_ok else "no",
                              auth_methods="AuthenticationMethods %s\n" % a.auth_methods if a.auth_methods else ""))


def die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def serve(d, a):
    root = os.geteuid() == 0
    if root:
        # The privilege separation folder; Debian makes it only when the service starts.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    user, password_reason = ensure_account(root)
    want = a.port
    for _ in range(5):
        a.port = want or free_port()
        prepare(d, a, user, password_reason is None)
        log = open(os.path.join(d, "sshd.log"), "ab")
        sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", os.path.join(d, "sshd_config")], stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, preexec_fn=die_with_parent)
        deadline = time.monotonic() + 10
        while sshd.poll() is None and time.monotonic() < deadline and not listening(a.port):
            time.sleep(0.02)
        if sshd.poll() is None and listening(a.port):
            break
        if sshd.poll() is None:
            sshd.kill()
        sshd.wait()
        if want:  # a port asked for and not had: no other to try
            break
    else:
        sshd = None
    if sshd is None or sshd.poll() is not None:
        with open(os.path.join(d, "sshd.log"), errors="replace") as f:
            sys.stderr.write("sshd did not start:\n" + f.read()[-2000:])
        return 1

    def stop(*_):
        sshd.terminate()
        try:
            sshd.wait(3)
        except subprocess.TimeoutExpired:
            sshd.kill()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    facts = [("port", a.port), ("user", user), ("password", "" if password_reason else PASSWORD)]
    if password_reason:
        facts.append(("password_reason", password_reason))
    facts += [("home", os.path.join(d, "home")), ("key", os.path.join(d, "user_ed25519")),
              ("key_passphrase_file", os.path.join(d, "user_ed25519_pw")), ("key_passphrase", KEY_PASSPHRASE),
              ("host_key", os.path.join(d, "host_key")), ("host_fingerprint", host_facts(d, a.port)),
              ("known_hosts", os.path.join(d, "known_hosts")), ("log", os.path.join(d, "sshd.log"))]
    sys.stdout.write("".join("%s=%s\n" % fact for fact in facts) + "ready\n")
    sys.stdout.flush()
    # A closed pipe on standard input stops it; /dev/null (a shell's background job) does not.
    watch = [sys.stdin] if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode) else []
    while sshd.poll() is None:
        readable, _, _ = select.select(watch, [], [], 0.5)
        if readable and not os.read(sys.stdin.fileno(), 4096):
            break
    stop()


def rekey(d, a):
    with open(os.path.join(d, "sshd.pid")) as f:
        pid = int(f.read())
    port = next(int(line.split()[1]) for line in open(os.path.join(d, "sshd_config")) if line.startswith("Port "))
    make_host_key(d, a.host_key_type)
    with open(os.path.join(d, "host_key.pub")) as f:
        blob = f.read().split()[1]
    # sshd restarts itself in place on SIGHUP (same process, same port) and reads the new key.
    os.kill(pid, signal.SIGHUP)
    deadline = time.monotonic() + 10
    while blob not in subprocess.run(["ssh-keyscan", "-p", str(port), "-t", a.host_key_type, "127.0.0.1"],
                                     capture_output=True, text=True).stdout:
        if time.monotonic() > deadline:
            sys.stderr.write("sshd does not show the new host key after SIGHUP\n")
            return 1
        time.sleep(0.05)
    print("host_fingerprint=%s\nready" % host_facts(d, port))
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("dir")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--host-key-type", default="ed25519", choices=("ed25519", "ecdsa", "rsa"))
    p.add_argument("--rekey", action="store_true", help="new host key for the server running in DIR")
    p.add_argument("--auth-methods", default="", help="sshd's AuthenticationMethods, e.g. publickey,password")
    a = p.parse_args()
    d = os.path.abspath(a.dir)
    os.makedirs(d, exist_ok=True)
    if not os.path.exists(SSHD):
        sys.stderr.write("%s is missing (scripts/ensure-sshd.sh installs it)\n" % SSHD)
        return 2
    return rekey(d, a) if a.rekey else serve(d, a)


if __name__ == "__main__":
    sys.exit(main())
