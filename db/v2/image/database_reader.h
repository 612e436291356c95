// The objects and rows of a version-2 file image, with the raw bytes of every
// field: what loading the working copy reads, and what a writer compares against.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/v2/image/btree_reader.h"
#include "db/v2/image/file_image.h"
#include "db/v2/records/master_row.h"
#include "db/v2/records/record_reader.h"

namespace v2 {

class DamageLog;

// Where a file's schema and rows are read from: a whole image, or pages on demand.
class FileRows {
public:
    using RowVisitor = std::function<bool(int32_t rowid, const RecordView& record, std::string& error)>;

    virtual ~FileRows() = default;

    // The rows of sqlite_master in rowid order (the order the engine creates them in);
    // a rescue read logs a row it cannot read and goes on.
    bool ReadMaster(std::vector<MasterRow>& rows, std::string& error);

    // Every row of the table at root in rowid order. columns, when not 0, is the
    // number of fields every record must have. what names the table in messages.
    virtual bool ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                           std::string& error) = 0;

    // Checks the pages and overflow chains of a tree without reading its entries.
    virtual bool CheckTree(uint32_t root, const std::string& what, std::string& error) = 0;

protected:
    // A file without pages: an empty database.
    virtual bool IsEmpty() = 0;
    // Where a rescue read logs what it leaves out; null for a strict read.
    virtual DamageLog* Damage() { return nullptr; }
};

class DatabaseReader : public FileRows {
public:

    // damage: null for a strict reader, which fails at the first damage; else a rescue
    // reader, which logs there what it leaves out (pages, rows, sqlite_master rows)
    // and reads on. A rescue reader keeps rows out of rowid order and rows whose
    // overflow chain breaks, with what could be read of them.
    explicit DatabaseReader(const FileImage& image, DamageLog* damage = nullptr);

    bool ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                   std::string& error) override;
    bool CheckTree(uint32_t root, const std::string& what, std::string& error) override;

protected:
    bool IsEmpty() override;
    DamageLog* Damage() override { return m_damage; }

private:
    const FileImage& m_image;
    DamageLog* m_damage;
    PageUse m_use;
    BtreeReader m_tree;
    RecordView m_record;
};

} // namespace v2
