# The Debian packages each command needs; sourced by run.sh and test.sh.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libcanberra-dev libx11-dev libsecret-1-dev zlib1g-dev
    libssl-dev libssh-dev fonts-wqy-microhei
    qt6-translations-l10n)
TEST_PACKAGES=(python3 python3-pyftpdlib python3-openssl proftpd-core desktop-file-utils groff-base xvfb xdotool
    dbus-daemon dbus-bin gnome-keyring libsecret-tools lld openssh-server)
# vsftpd comes from scripts/ensure-vsftpd.sh: Debian will not install it beside ProFTPD.
BENCH_PACKAGES=(libbenchmark-dev curl lftp openssh-server)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
SCREENSHOT_PACKAGES=(xvfb x11-apps imagemagick xdotool python3 python3-pyftpdlib python3-openssl openssl chromium)
