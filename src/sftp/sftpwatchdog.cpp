/*
 * Runs a background thread that sleeps on a condition variable until a deadline is armed. If that
 * deadline passes unchanged, the thread shuts down the watched socket and records that it fired.
 * Watch, Arm and Disarm change the shared fields under the mutex, and the thread rechecks them on
 * each wake.
 */
#include "sftpwatchdog.h"

#include <sys/socket.h>

TSftpWatchdog::TSftpWatchdog() : m_thread([this] { Run(); }) {}

TSftpWatchdog::~TSftpWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TSftpWatchdog::Watch(int socket)
{
    std::lock_guard lock(m_mutex);
    m_socket = socket;
    // A newly watched socket starts unfired and unarmed.
    m_fired = false;
    m_armed = false;
}

void TSftpWatchdog::Arm(int ms)
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        m_armed = true;
    }
    m_changed.notify_all();
}

void TSftpWatchdog::Disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
}

bool TSftpWatchdog::Fired() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

void TSftpWatchdog::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        const auto deadline = m_deadline;
        // The cut is cancelled if, while the thread slept, the deadline was moved by a later Arm,
        // the watchdog was disarmed, or no socket was set; the loop then waits again.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_armed && m_deadline == deadline &&
            m_socket >= 0) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_fired = true;
            m_armed = false;
        }
    }
}
