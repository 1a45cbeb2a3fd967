#pragma once

#include "DriverSettings.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace corvane {

// Connects, lists a database's tables and closes again on a thread of its
// own, while the caller's thread goes on turning its event loop: a server
// that accepts and never answers holds up no window. A Qt SQL connection
// belongs to the thread that made it, so the whole connection is made, used
// and dropped on that thread; nothing is handed over.
class TableListing final {
public:
    TableListing() = default;
    // Waits for the listings that were given up on: one still connecting
    // ends within the connect timeout, one already connected at once (its
    // session was cut).
    ~TableListing();
    TableListing(const TableListing &) = delete;
    TableListing &operator=(const TableListing &) = delete;

    // The tables and views as SqlConnection::tableNames() lists them, over a
    // connection with these settings. `keepWaiting` is called on the
    // caller's thread again and again while the listing runs; once it
    // answers false the listing is given up and OperationCancelled thrown.
    // Throws CorvaneError with the driver's text as SqlConnection::open()
    // and tableNames() do.
    QStringList list(const DriverSettings &settings, const std::function<bool()> &keepWaiting);

    // How many listings that were given up on are still running.
    int runningGivenUp();

private:
    struct Run;
    void joinFinished();

    std::vector<std::pair<std::shared_ptr<Run>, std::thread>> m_givenUp;
};

} // namespace corvane
