/*
 * Counts rows on a worker thread and passes the total to done through the handler's event queue.
 * Start ends the previous job first, so one count runs at a time. The thread and the queued call
 * share ownership of the Job, which therefore outlives Stop.
 */
#include "grid/row_counter.h"

#include <cstdlib>
#include <sqlite3.h>
#include <wx/event.h>

#include "db/connection.h"
#include "db/result.h"

namespace {

// Engine steps between checks whether the count must give way.
const int kStepsBetweenChecks = 1000;

} // namespace

dbRowCounter::~dbRowCounter()
{
    Stop();
}

int dbRowCounter::OnProgress(void* data)
{
    Job& job = *static_cast<Job*>(data);
    if (!job.m_cancelled && !job.m_connection->IsWanted())
        return 0;
    job.m_interrupted = true;
    // A nonzero result makes SQLite abort the running query; m_interrupted lets Count tell this
    // (-1) from a failure (-2).
    return 1;
}

long long dbRowCounter::Count(Job& job, const wxString& sql)
{
    dbLock lock(job.m_connection);
    sqlite3* handle = lock.GetHandle();
    if (!handle)
        return -2;
    // The handler points at job, so it is removed again before Count returns.
    sqlite3_progress_handler(handle, kStepsBetweenChecks, &dbRowCounter::OnProgress, &job);
    dbResult result(job.m_connection);
    const bool counted = result.Query(sql);
    // A version-2 file read again meanwhile has a new handle; the old one is gone.
    if (lock.GetHandle() == handle)
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (job.m_interrupted)
        return -1;
    if (!counted || result.GetRowCount() != 1 || !result.GetCell(0, 0))
        return -2;
    return std::strtoll(result.GetCell(0, 0), nullptr, 10);
}

void dbRowCounter::Start(dbConnection* connection, const wxString& sql, wxEvtHandler* handler, Done done)
{
    Stop();
    auto job = std::make_shared<Job>();
    job->m_connection = connection;
    m_job = job;
    m_thread = std::thread([job, sql, handler, done]() {
        const long long total = Count(*job, sql);
        if (!job->m_cancelled)
            handler->CallAfter([job, total, done]() {
                // Stop may have run after the call was queued, so the flag is checked again before
                // done.
                if (!job->m_cancelled)
                    done(total);
            });
    });
}

void dbRowCounter::Stop()
{
    // The flag must be set before the join: OnProgress then aborts the query instead of letting
    // Stop wait for the full count.
    if (m_job)
        m_job->m_cancelled = true;
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}
