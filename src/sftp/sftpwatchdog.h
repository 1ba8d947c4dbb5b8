#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends a wait that libssh would never end: libssh 0.10 retries a read that timed out for as
// long as the socket is open, so when an armed deadline passes, the socket is shut down and
// the blocked call fails at once.
class TSftpWatchdog {
public:
    TSftpWatchdog();
    ~TSftpWatchdog();
    TSftpWatchdog(const TSftpWatchdog &) = delete;
    TSftpWatchdog &operator=(const TSftpWatchdog &) = delete;

    void Watch(int socket);  // -1: nothing to cut
    // (Re)starts the deadline; Disarm() stops it.
    void Arm(int ms);
    void Disarm();
    bool Fired() const;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    int m_socket = -1;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Arms a watchdog for the lifetime of a scope.
class TSftpWait {
public:
    TSftpWait(TSftpWatchdog &dog, int ms) : m_dog(dog) { m_dog.Arm(ms); }
    ~TSftpWait() { m_dog.Disarm(); }
    TSftpWait(const TSftpWait &) = delete;
    TSftpWait &operator=(const TSftpWait &) = delete;

private:
    TSftpWatchdog &m_dog;
};
