#pragma once

// Frees the running thread's OpenSSL state when it goes out of scope; the first thing a
// thread's run() holds. QThread::wait() returns before the thread's exit handlers run, and
// OpenSSL's handler would then race OpenSSL's own clean-up at the process's exit: a double
// free when both reach the thread's state, a leak when the process ends first.
struct TThreadCryptoRelease {
    TThreadCryptoRelease() = default;
    TThreadCryptoRelease(const TThreadCryptoRelease &) = delete;
    TThreadCryptoRelease &operator=(const TThreadCryptoRelease &) = delete;
    ~TThreadCryptoRelease();
};
