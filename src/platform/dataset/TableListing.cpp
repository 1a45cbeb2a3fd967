#include "TableListing.h"

#include "CorvaneError.h"
#include "SqlConnection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace corvane {

// What the listing's thread and the caller share.
struct TableListing::Run {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool givenUp = false;
    // The listing's connection while its session is up; the thread does not
    // close it while the caller holds the mutex, so a cut never reaches a
    // closed session.
    SqlConnection *connected = nullptr;
    QStringList names;
    std::optional<QString> error;
};

namespace {

// How often the caller hears that the listing still runs.
constexpr std::chrono::milliseconds WaitStep(40);

} // namespace

TableListing::~TableListing() {
    for (auto &[run, thread] : m_givenUp)
        thread.join();
}

int TableListing::runningGivenUp() {
    joinFinished();
    return static_cast<int>(m_givenUp.size());
}

void TableListing::joinFinished() {
    std::erase_if(m_givenUp, [](std::pair<std::shared_ptr<Run>, std::thread> &entry) {
        {
            const std::lock_guard lock(entry.first->mutex);
            if (!entry.first->done)
                return false;
        }
        entry.second.join();
        return true;
    });
}

QStringList TableListing::list(const DriverSettings &settings, const std::function<bool()> &keepWaiting) {
    joinFinished();
    auto run = std::make_shared<Run>();
    std::thread thread([run, settings] {
        QStringList names;
        std::optional<QString> error;
        {
            SqlConnection connection;
            connection.applySettings(settings);
            try {
                connection.open();
                bool wanted = false;
                {
                    const std::lock_guard lock(run->mutex);
                    wanted = !run->givenUp;
                    if (wanted)
                        run->connected = &connection;
                }
                if (wanted)
                    names = connection.tableNames();
            } catch (const CorvaneError &failure) {
                error = failure.text();
            } catch (const std::exception &failure) {
                error = QString::fromLocal8Bit(failure.what());
            }
            const std::lock_guard lock(run->mutex);
            run->connected = nullptr;
        } // closed here, on the thread that opened it
        {
            const std::lock_guard lock(run->mutex);
            run->names = std::move(names);
            run->error = std::move(error);
            run->done = true;
        }
        run->finished.notify_all();
    });

    std::unique_lock lock(run->mutex);
    while (!run->finished.wait_for(lock, WaitStep, [&run] { return run->done; })) {
        lock.unlock();
        const bool goOn = keepWaiting();
        lock.lock();
        if (!goOn && !run->done) {
            run->givenUp = true;
            // A listing already connected stops at once; one still
            // connecting ends within the connect timeout.
            if (run->connected)
                run->connected->cutSession();
            lock.unlock();
            m_givenUp.emplace_back(run, std::move(thread));
            throw OperationCancelled();
        }
    }
    lock.unlock();
    thread.join();
    if (run->error)
        throw CorvaneError(*run->error);
    return run->names;
}

} // namespace corvane
