#pragma once

#include <QtGlobal>
#include <atomic>
#include <thread>

namespace corvane::test {

// A TCP proxy on the loopback address in front of a test server, which cuts
// the connections at a moment the test chooses: a real lost connection, as
// a pulled cable or a dead router gives one. It runs on a thread of its own,
// since the code under test blocks in a client library while it waits.
class CuttingProxy final {
public:
    explicit CuttingProxy(quint16 serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    // The port clients connect to; 0 when the proxy could not listen.
    quint16 port() const { return m_port; }

    enum class Cut {
        BeforeNextRequest, // the next bytes a client sends never reach the server
        AfterNextRequest,  // they reach the server; its answer never reaches the client
    };
    // Arms the cut for the next request on any connection; every connection
    // open then is cut, later ones pass as usual.
    void cutAt(Cut moment);
    // From now on nothing passes either way and nothing is closed: the link
    // is dead without either side being told, as behind a pulled cable. New
    // connections are taken and then get no answer either.
    void stall() { m_stalled = true; }

private:
    void run();

    quint16 m_port = 0;
    quint16 m_serverPort = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_armed{0}; // 0, or 1 + int(Cut)
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::thread m_thread;
};

} // namespace corvane::test
