// Any bytes as a rollback journal, played back onto a small database file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "db/v2/pages/file.h"
#include "db/v2/pages/journal_rollback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file in memory, eight pages of a repeated byte, standing in for the database.
    const int fd = memfd_create("v2-journal-fuzz", 0);
    if (fd < 0)
        return 0;
    const std::string pages(8 * 1024, 'x');
    if (write(fd, pages.data(), pages.size()) == ssize_t(pages.size())) {
        v2::DatabaseFile file;
        std::string error;
        if (file.Open("/proc/self/fd/" + std::to_string(fd), error) && file.LockWrite(error))
            v2::PlayBackJournal(file, std::string(reinterpret_cast<const char*>(data), size), error);
    }
    close(fd);
    return 0;
}
