/*
 * Runs a thread that sleeps until start() marks a wait as running, then sleeps again until that
 * wait ends or the limit passes. start() and stop() change the shared state under the mutex and
 * then wake the thread, which rechecks it through waitOver().
 */
#include "WaitWatch.h"

namespace corvane {

WaitWatch::WaitWatch(std::chrono::seconds limit, std::function<void()> onExpiry)
    : m_limit(limit)
    , m_onExpiry(std::move(onExpiry)) {
    if (m_onExpiry)
        m_thread = std::thread([this] { watch(); });
}

WaitWatch::~WaitWatch() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void WaitWatch::start() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_wait;
        m_running = true;
        m_expired = false;
    }
    m_changed.notify_one();
}

void WaitWatch::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
    }
    // The watcher goes back to waiting for the next wait at once, rather
    // than sleeping out the bound of one that is over.
    m_changed.notify_one();
}

bool WaitWatch::expired() const {
    const std::lock_guard lock(m_mutex);
    return m_expired;
}

void WaitWatch::watch() {
    std::unique_lock lock(m_mutex);
    while (!m_finished) {
        m_changed.wait(lock, [this] { return m_finished || m_running; });
        if (m_finished)
            return;
        // The number tells this wait from a later one: if wait 3 stops and wait 4 starts before
        // the thread wakes, 4 != 3 ends the old sleep and wait 4 gets its full limit.
        const std::uint64_t wait = m_wait;
        if (m_changed.wait_for(lock, m_limit, [this, wait] { return waitOver(wait); }))
            continue;
        m_expired = true;
        m_onExpiry();
        // Held here until the wait ends, so one wait calls the callback only once.
        m_changed.wait(lock, [this, wait] { return waitOver(wait); });
    }
}

} // namespace corvane
