#pragma once

// Internal to the data layer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {

// Bounds waits on the server from a thread of its own: a wait (from start()
// to stop()) still running after the limit has `onExpiry` called, under the
// watch's lock, so a wait cannot end and the next begin meanwhile. It is
// there for a client library that cannot bound a wait itself; `onExpiry`
// breaks the wait off from outside (cuts the session, stops the statement).
// One thread serves every wait of the watch's lifetime. Without `onExpiry`
// nothing is watched.
class WaitWatch final {
public:
    WaitWatch(std::chrono::seconds limit, std::function<void()> onExpiry);
    ~WaitWatch();
    WaitWatch(const WaitWatch &) = delete;
    WaitWatch &operator=(const WaitWatch &) = delete;

    void start();
    void stop();
    // Whether the current (or last) wait ran past the limit.
    bool expired() const;

private:
    void watch();
    // Whether the wait numbered `wait` is over, or the watch is.
    bool waitOver(std::uint64_t wait) const { return m_finished || !m_running || m_wait != wait; }

    const std::chrono::seconds m_limit;
    std::function<void()> m_onExpiry;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_wait = 0;
    bool m_running = false;
    bool m_expired = false;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace corvane
