// Writing a whole new image over the file with a rollback journal of the pages it changes (see
// journal_writer.h).
#include "db/v2/pages/journal_writer.h"

#include "db/v2/pages/format.h"

#include <algorithm>
#include <cstring>

namespace v2 {

namespace {

constexpr size_t kChunkPages = 256;  // old pages read and compared at a time

// A whole new image against the file: the old pages are read a chunk at a time and
// compared, so that memory does not double with the file's size.
class ImageChanges : public PageChanges {
public:
    ImageChanges(DatabaseFile& file, uint32_t oldPageCount, const std::vector<uint8_t>& image)
        : m_file(file), m_oldPages(oldPageCount), m_newPages(uint32_t(image.size() / kPageSize)), m_image(image)
    {
    }

    uint32_t NewPageCount() const { return m_newPages; }

    bool ForEachOriginal(const KeepOriginal& keep, std::string& error) override
    {
        std::vector<uint8_t> old(kChunkPages * kPageSize);
        for (uint32_t first = 1; first <= m_oldPages; first += uint32_t(kChunkPages)) {
            const uint32_t count = std::min<uint32_t>(uint32_t(kChunkPages), m_oldPages - first + 1);
            if (!m_file.ReadAt(PageOffset(first), old.data(), size_t(count) * kPageSize, error))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t page = first + i;
                const uint8_t* before = old.data() + size_t(i) * kPageSize;
                if (page <= m_newPages && std::memcmp(before, NewContent(page), kPageSize) == 0)
                    continue;
                if (page <= m_newPages)
                    m_writes.push_back(page);
                if (!keep(page, before, error))
                    return false;
            }
        }
        for (uint32_t page = m_oldPages + 1; page <= m_newPages; ++page)
            m_writes.push_back(page);
        return true;
    }

    std::vector<uint32_t> PagesToWrite() override { return m_writes; }

    const uint8_t* NewContent(uint32_t page) override { return &m_image[PageOffset(page)]; }

private:
    static uint64_t PageOffset(uint32_t page) { return uint64_t(page - 1) * kPageSize; }

    DatabaseFile& m_file;
    const uint32_t m_oldPages;
    const uint32_t m_newPages;
    const std::vector<uint8_t>& m_image;
    std::vector<uint32_t> m_writes;  // ascending
};

} // namespace

bool WriteInPlace(DatabaseFile& file, uint32_t oldPageCount, const std::vector<uint8_t>& image, std::string& error,
                  const WriteFaults& faults)
{
    if (image.empty() || image.size() % kPageSize != 0 || image.size() / kPageSize > kMaxPageNumber) {
        error = "cannot write the database: the new content is not a whole number of pages";
        return false;
    }
    ImageChanges changes(file, oldPageCount, image);
    return WriteJournaled(file, oldPageCount, changes.NewPageCount(), changes, error, faults);
}

} // namespace v2
