#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace corvane::test {

namespace {

int connectToServer(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Writes every byte; false when the peer is gone.
bool writeAll(int fd, const char *data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

struct Pair {
    int client = -1;
    int server = -1;
    // The server's next answer on this pair is dropped and every pair cut.
    bool cutOnAnswer = false;
};

void closePair(Pair &pair) {
    ::close(pair.client);
    ::close(pair.server);
    pair = {};
}

} // namespace

CuttingProxy::CuttingProxy(quint16 serverPort)
    : m_serverPort(serverPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

CuttingProxy::~CuttingProxy() {
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void CuttingProxy::cutAt(Cut moment) {
    m_armed = 1 + static_cast<int>(moment);
}

void CuttingProxy::run() {
    std::vector<Pair> pairs;
    std::vector<int> silent; // connections taken while stalled
    char buffer[65536];
    while (!m_stop) {
        if (m_stalled) {
            // Neither side hears anything more; the sockets stay open.
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 200) > 0 && (listener.revents & POLLIN)) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    silent.push_back(client);
            }
            continue;
        }
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Pair &pair : pairs) {
            watched.push_back({pair.client, POLLIN, 0});
            watched.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), 200) < 0)
            continue;
        if (watched[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectToServer(m_serverPort) : -1;
            if (server >= 0)
                pairs.push_back({client, server});
            else if (client >= 0)
                ::close(client);
        }
        bool cutAll = false;
        // Only the pairs that were watched: one accepted just now has no entry yet.
        const size_t watchedPairs = (watched.size() - 2) / 2;
        for (size_t i = 0; i < watchedPairs && !cutAll; ++i) {
            Pair &pair = pairs[i];
            const pollfd &fromClient = watched[2 + 2 * i];
            const pollfd &fromServer = watched[3 + 2 * i];
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
                const int armed = m_armed.exchange(0);
                if (got > 0 && armed - 1 == static_cast<int>(Cut::AfterNextRequest)) {
                    // The cut waits for the server's answer, which shows it has
                    // acted on the request (cutting before could make its kernel
                    // drop the request unread). Client bytes that get no answer
                    // of their own (a MySQL statement's close) go on to the server
                    // meanwhile, so the request the cut was meant for follows them.
                    pair.cutOnAnswer = true;
                } else if (got > 0 && armed != 0) {
                    cutAll = true;
                    break;
                }
                if (got <= 0 || !writeAll(pair.server, buffer, got)) {
                    closePair(pair);
                    continue;
                }
            }
            if (pair.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                if (pair.cutOnAnswer) {
                    cutAll = true;
                    break;
                }
                const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
                if (got <= 0 || !writeAll(pair.client, buffer, got))
                    closePair(pair);
            }
        }
        if (cutAll) {
            for (Pair &pair : pairs) {
                if (pair.client >= 0)
                    closePair(pair);
            }
        }
        std::erase_if(pairs, [](const Pair &pair) { return pair.client < 0; });
    }
    for (Pair &pair : pairs)
        closePair(pair);
    for (const int client : silent)
        ::close(client);
}

} // namespace corvane::test
