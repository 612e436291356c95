// Counts rows in a thread of its own, on the shared connection, so that counting a
// large table leaves the window free.
//
// The count holds the connection's lock only while no one else wants it: when
// another thread waits for the lock, the count stops at once and reports itself
// interrupted, to be started again once the window is idle.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <wx/string.h>

class dbConnection;
class wxEvtHandler;

class dbRowCounter {
public:
    // total: the count; -1 when interrupted; -2 when the statement failed.
    using Done = std::function<void(long long total)>;

    dbRowCounter() = default;
    ~dbRowCounter();
    dbRowCounter(const dbRowCounter&) = delete;
    dbRowCounter& operator=(const dbRowCounter&) = delete;

    // Runs sql, a count, on connection; done runs on the thread of handler's events
    // (unless the count is stopped before). A count running is stopped first.
    void Start(dbConnection* connection, const wxString& sql, wxEvtHandler* handler, Done done);
    // Stops the count running, if any, and waits for its thread; done is not called.
    // Never while holding the connection's lock.
    void Stop();

private:
    struct Job {
        dbConnection* m_connection = nullptr;
        std::atomic<bool> m_cancelled{false};
        std::atomic<bool> m_interrupted{false};
    };
    static int OnProgress(void* job);
    static long long Count(Job& job, const wxString& sql);

    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};
