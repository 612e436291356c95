// The work that takes a file whole by nature: VACUUM, which rewrites it compactly, and
// the conversion to version 3. Each reads the file's image into a scratch database of
// its own; the file's tables stay served by their pages.
#include <cerrno>
#include <cstring>
#include <memory>
#include <sqlite3.h>

#include "db/v2/image/compact.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/pages/journal_writer.h"
#include "db/v2/rescue/convert_v3.h"
#include "db/v2/rescue/version3_copy.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/store/store_impl.h"
#include "db/v2/store/working_copy.h"

namespace v2 {

namespace {

struct Scratch {
    sqlite3* db = nullptr;
    ~Scratch() { sqlite3_close(db); }
};

} // namespace

// Reads the file as its pages hold it, what the statements changed and did not write
// yet included, into a scratch database of its own.
bool Store::Impl::LoadScratch(StoredFile& file, FileImage& image, sqlite3** scratch, LoadReport& report,
                              std::string& error)
{
    const bool held = file.file.Held() != DatabaseFile::Lock::None;
    // Taken anew, the lock trusts no page read before it.
    if (!held && (!file.file.LockRead(error) || !RollBackHotJournal(file.file, error) || !ReadPagesAnew(file, error)))
        return false;
    Pager& pager = *file.pager;
    std::vector<uint8_t> bytes(size_t(pager.PageCount()) * kPageSize);
    bool ok = true;
    for (uint32_t page = 1; ok && page <= pager.PageCount(); ++page) {
        const uint8_t* content = pager.Read(page, error);
        ok = content != nullptr;
        if (ok)
            std::memcpy(bytes.data() + size_t(page - 1) * kPageSize, content, kPageSize);
    }
    if (!held)
        file.file.Unlock();
    return ok && image.Load(std::move(bytes), error) && OpenFresh(scratch, error)
        && LoadWorkingCopy(image, *scratch, report, error);
}

// The file rebuilt compactly from its image (what ran before is written already,
// the settings of page 1 with it), under the write lock, in place with its journal.
bool Store::Impl::Vacuum(std::string& error)
{
    vacuumPending = false;
    FileImage image;
    FileStamp readStamp;
    std::vector<uint8_t> compacted;
    if (!main.file.LockWriteTakingTurns(error) || !RollBackHotJournal(main.file, error)
        || !main.ReadLocked(image, readStamp, error) || !CompactImage(image, nullptr, compacted, error)
        || !WriteInPlace(main.file, image.PageCount(), compacted, error, faults))
        return false;
    main.pager->Forget();
    return ReadPaged(main, error);
}

// VACUUM INTO of a version-2 file: SQLite 3 copies its image, read whole into a scratch
// database, and the copy is finished as the working copy's would be.
bool Store::Impl::CopyToVersion3(StoredFile& file, const std::string& sql, const std::string& path,
                                 std::string& error)
{
    FileImage image;
    Scratch scratch;
    LoadReport loaded;
    std::vector<WorkingObject> objects, working;
    std::string statement = sql;
    // The scratch database holds the file as its main.
    if (!SameName(file.database, "main"))
        statement = "VACUUM INTO " + QuoteText(path);
    return LoadScratch(file, image, &scratch.db, loaded, error) && ExecSql(scratch.db, statement, error)
        && ReadWorkingObjects(scratch.db, &loaded.texts, objects, error)
        && ReadWorkingObjects(scratch.db, nullptr, working, error) && FinishVersion3Copy(path, objects, working, error);
}

bool Store::Impl::ConvertToVersion3(const std::string& path, const ConvertOptions& options,
                                    std::vector<std::string>& report, std::string& error)
{
    // A file read for rescue is in the working copy already.
    if (main.rescue)
        return v2::ConvertToVersion3(db, main.texts, path, options, report, error);
    FileImage image;
    Scratch scratch;
    LoadReport loaded;
    return LoadScratch(main, image, &scratch.db, loaded, error)
        && v2::ConvertToVersion3(scratch.db, loaded.texts, path, options, report, error);
}

} // namespace v2
