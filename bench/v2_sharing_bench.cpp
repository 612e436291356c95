// Sharing a version-2 file: three Tabulon writers, each inserting rows one statement
// at a time through its own connection, and three writers of this program's own that
// take the 2.8 engine's locks as it does (the read lock, then the write lock, giving
// up after their own two-second wait) and hold the write lock as long as a small
// commit takes, all on one file for a while (60 s unless given). Prints each side's
// commits and refusals, and checks that the file holds every row the Tabulon writers
// were told was stored.
// Usage: v2_sharing_bench [SECONDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"

namespace {

struct Tally {
    std::atomic<long> commits{0};
    std::atomic<long> refusals{0};
};

using Clock = std::chrono::steady_clock;

bool SetLock(int fd, short type)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

// One attempt of a 2.8 writer: the read lock, then the write lock, each retried for up
// to two seconds (the read lock kept meanwhile, as the engine keeps it), then a commit's
// worth of holding it.
bool EngineStyleCommit(int fd)
{
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    auto pause = std::chrono::milliseconds(1);
    auto wait = [&]() {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        return true;
    };
    while (!SetLock(fd, F_RDLCK))
        if (!wait())
            return false;
    while (!SetLock(fd, F_WRLCK)) {
        if (!wait()) {
            SetLock(fd, F_UNLCK);
            return false;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetLock(fd, F_RDLCK);
    SetLock(fd, F_UNLCK);
    return true;
}

void EngineWriter(const std::string& path, Clock::time_point end, Tally& tally)
{
    const int fd = open(path.c_str(), O_RDWR);
    while (Clock::now() < end) {
        (EngineStyleCommit(fd) ? tally.commits : tally.refusals)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
}

void TabulonWriter(const std::string& path, int writer, Clock::time_point end, Tally& tally)
{
    dbConnection connection(dbText(path));
    for (long n = 0; Clock::now() < end; ++n) {
        dbResult result(&connection);
        const std::string sql = "INSERT INTO log VALUES(" + std::to_string(writer) + ", " + std::to_string(n) + ")";
        (result.Query(dbText(sql)) ? tally.commits : tally.refusals)++;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    char folder[] = "/tmp/tabulon-sharing-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/shared.db";
    {
        dbConnection maker(dbText(path));
        dbResult made(&maker);
        if (!made.Query("CREATE TABLE log(writer, n)")) {
            std::fprintf(stderr, "cannot make the file: %s\n", dbBytes(made.GetError()).c_str());
            return 1;
        }
    }
    // The tallies live in memory the child processes share.
    void* shared = mmap(nullptr, 2 * sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Tally* tabulon = new (shared) Tally;
    Tally* engine = new (static_cast<Tally*>(shared) + 1) Tally;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 6; ++writer) {
        const pid_t child = fork();
        if (child == 0) {
            if (writer < 3)
                TabulonWriter(path, writer, end, *tabulon);
            else
                EngineWriter(path, end, *engine);
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children)
        waitpid(child, nullptr, 0);

    dbConnection reader(dbText(path));
    dbResult rows(&reader);
    const bool counted = rows.Query("SELECT count(*) FROM log") && rows.GetRowCount() == 1;
    const long stored = counted ? std::atol(rows.GetCell(0, 0)) : -1;
    std::printf("%d s, 3 Tabulon writers and 3 writers taking the 2.8 locks on one file\n", seconds);
    std::printf("Tabulon writers:    %ld commits, %ld refusals (%.1f%% refused)\n", tabulon->commits.load(),
                tabulon->refusals.load(),
                100.0 * tabulon->refusals / std::max(1L, tabulon->commits + tabulon->refusals));
    std::printf("2.8-style writers:  %ld commits, %ld refusals (%.1f%% refused)\n", engine->commits.load(),
                engine->refusals.load(),
                100.0 * engine->refusals / std::max(1L, engine->commits + engine->refusals));
    std::printf("rows stored: %ld, rows reported stored: %ld%s\n", stored, tabulon->commits.load(),
                stored == tabulon->commits ? "" : "  MISMATCH");
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
    rmdir(folder);
    return stored == tabulon->commits ? 0 : 1;
}
