// The work that takes a file whole by nature: VACUUM, which rewrites it compactly tree
// by tree, and the copies in version 3 (VACUUM INTO, the conversion), which read the
// file's image into a scratch database of their own; the file's tables stay served by
// their pages.
#include <cerrno>
#include <cstring>
#include <memory>
#include <sqlite3.h>

#include "db/v2/image/compact.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/journal_rollback.h"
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

// False, with the first of them, when a version-3 copy that keeps every name (work)
// would hold an object under a name SQLite 3 keeps for itself; renamer says what gives
// it another.
bool NoReservedName(const std::vector<MasterRow>& rows, const std::string& work, const std::string& renamer,
                    std::string& error)
{
    for (const MasterRow& row : rows)
        if (row.hasSql && ReservedInSqlite3(row.name)) {
            error = work + " cannot copy " + row.type + " " + row.name + ": SQLite 3 keeps the names starting "
                    "with sqlite_ for itself (" + renamer + " renames it)";
            return false;
        }
    return true;
}

} // namespace

bool LacksNoTable(const LoadReport& loaded, const std::string& work, std::string& error)
{
    if (loaded.unheld.empty())
        return true;
    error = work + " would lack what SQLite 3 cannot hold: ";
    for (size_t i = 0; i < loaded.unheld.size(); ++i)
        error += (i ? "; " : "") + loaded.unheld[i];
    return false;
}

// Reads the file as its pages hold it, what the statements changed and did not write
// yet included, into a scratch database of its own.
bool Store::Impl::LoadScratch(StoredFile& file, FileImage& image, sqlite3** scratch, LoadReport& report,
                              std::string& error, bool forVersion3)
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
        && LoadWorkingCopy(image, *scratch, report, error, nullptr, nullptr, forVersion3);
}

// The file rebuilt compactly from its trees (what ran before is written already, the
// settings of page 1 with it), under the write lock, in place with its journal.
bool Store::Impl::Vacuum(std::string& error)
{
    vacuumPending = false;
    if (!main.file.LockWriteTakingTurns(error) || !RollBackHotJournal(main.file, error))
        return false;
    main.pager->Forget();
    const bool compacted = CompactFile(*main.pager, main.file, error, faults);
    main.pager->Forget();
    return compacted && ReadPaged(main, error);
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
    return LoadScratch(file, image, &scratch.db, loaded, error)
        && NoReservedName(loaded.master, "VACUUM INTO", "the conversion to version 3", error)
        && LacksNoTable(loaded, "the copy", error) && ExecSql(scratch.db, statement, error)
        && ReadWorkingObjects(scratch.db, &loaded.texts, objects, error)
        && ReadWorkingObjects(scratch.db, nullptr, working, error) && FinishVersion3Copy(path, objects, working, error);
}

bool Store::Impl::ConvertToVersion3(const std::string& path, const ConvertOptions& options,
                                    std::vector<std::string>& report, std::string& error)
{
    // A file read for rescue is in the working copy already, and its report says what
    // it lacks.
    if (main.rescue)
        return NoReservedName(main.report.master, "the conversion of a file read for rescue",
                              "the conversion of the file opened as usual", error)
            && v2::ConvertToVersion3(db, main.texts, path, options, report, error);
    FileImage image;
    Scratch scratch;
    LoadReport loaded;
    if (!LoadScratch(main, image, &scratch.db, loaded, error, true) || !LacksNoTable(loaded, "the copy", error)
        || !v2::ConvertToVersion3(scratch.db, loaded.texts, path, options, report, error))
        return false;
    // After the line of what was written.
    report.insert(report.begin() + 1, loaded.renamed.begin(), loaded.renamed.end());
    return true;
}

} // namespace v2
