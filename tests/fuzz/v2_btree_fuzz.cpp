// Any bytes as a version-2 file, read and changed through the page cache: the first
// b-trees are scanned, searched and edited (the edits rolled back), and every step
// must end in a result or a clear error, never a crash, a read out of bounds or a loop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "db/v2/pages/file.h"
#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/pages/pager.h"

namespace {

constexpr uint32_t kTreesTried = 6;
constexpr int kMaxSteps = 100000;  // more entries than 64 KB of pages can hold

void Exercise(v2::Pager& pager, const std::string& key)
{
    std::string error, bytes;
    const uint32_t last = std::min(pager.PageCount(), kTreesTried + 1);
    for (uint32_t root = 2; root <= last; ++root) {
        v2::BtreeCursor cursor(pager, root);
        bool ok = cursor.First(error);
        for (int steps = 0; ok && !cursor.Eof(); ++steps) {
            if (steps == kMaxSteps)
                __builtin_trap();  // a scan that does not end
            ok = cursor.Key(bytes, error) && cursor.Data(bytes, error) && cursor.Next(error);
        }
        bool exact = false;
        cursor.Seek(key, exact, error);
        pager.Begin();
        bool found = false;
        v2::BtreeInsert(pager, root, key, std::string(key.size() * 40, 'd'), error);
        v2::BtreeDelete(pager, root, key.substr(0, 4), found, error);
        if (root > 2)
            v2::BtreeDrop(pager, root, error);
        pager.Rollback();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("v2-btree-fuzz", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        v2::DatabaseFile file;
        std::string error;
        if (file.Open("/proc/self/fd/" + std::to_string(fd), error) && file.LockWrite(error)) {
            v2::Pager pager(file, 8);
            // A key from the last bytes, so that the fuzzer steers searches too.
            const size_t keySize = std::min<size_t>(size, 8);
            const std::string key(reinterpret_cast<const char*>(data) + size - keySize, keySize);
            if (pager.Open(error) && !key.empty())
                Exercise(pager, key);
        }
    }
    close(fd);
    return 0;
}
