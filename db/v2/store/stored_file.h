// One version-2 file behind a database of the working copy (main, or one ATTACH
// added): its descriptor and locks, and the content its database was loaded from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/v2/pages/file.h"
#include "db/v2/image/file_image.h"
#include "db/v2/pages/pager.h"
#include "db/v2/image/rescue_log.h"
#include "db/v2/store/stored_table.h"
#include "db/v2/store/working_copy.h"

struct sqlite3;

namespace v2 {

// The path made absolute, links resolved (for a file yet to be made: its folder's).
std::string AbsolutePath(const std::string& path);

// The state on disk of the file at the path; false when there is none.
bool PathStamp(const std::string& path, FileStamp& stamp);

struct StoredFile {
    // disk: the file another name of the same file opened already, which the two share
    // with its pages.
    explicit StoredFile(std::shared_ptr<DatabaseFile> disk = std::make_shared<DatabaseFile>())
        : shared(std::move(disk)), file(*shared)
    {
    }
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    std::string database;  // its name in the working copy: main, or the name it was attached as
    std::string path;
    std::shared_ptr<DatabaseFile> shared;
    DatabaseFile& file;
    LoadReport report;
    SchemaTexts texts;     // the 2.8 text of each of its objects by its text in the working copy (main: temp's too)
    FileStamp stamp;       // of the content it was loaded from
    uint64_t hash = 0;
    bool readOnlyAsked = false;  // opened read-only, also when opened again
    bool rescue = false;         // read for rescue: damage logged, a hot journal left alone
    DamageLog damage;            // what the last rescue read met

    // A file served page by page: its pages, kept for as long as the file is open, and
    // the stored tables its database's virtual tables read and change through them.
    // The pager's open transaction holds what is not saved yet.
    std::shared_ptr<Pager> pager;
    std::unique_ptr<StoredTables> stored;
    int32_t cookie = 0;  // the schema cookie the stored tables were read with
    bool schemaTable = false;  // its schema table is made (see schema_table.h)
    bool Paged() const { return stored != nullptr; }

    bool ReadOnly() const { return report.readOnly || !file.IsWritable(); }
    // Opens the file at path again (another program replaced it), read-only if asked.
    bool Reopen(std::string& error) { return file.Open(path, error, readOnlyAsked); }

    // Changes in its pages not written yet (a file read for rescue has none).
    bool Unsaved() const { return Paged() && pager->Changed(); }

    // Reads the whole file under the read lock (or the lock held), after rolling back
    // a hot journal (a rescue read leaves it alone and reads around it).
    bool ReadImage(FileImage& image, FileStamp& readStamp, std::string& error);
    // Reads the whole file under the lock the caller holds.
    bool ReadLocked(FileImage& image, FileStamp& readStamp, std::string& error);

    // True when the path now names another file than the one held open.
    bool Replaced() const;
    // True when the file on disk may hold other content than its database was loaded from.
    bool ChangedOnDisk() const;
};

} // namespace v2
