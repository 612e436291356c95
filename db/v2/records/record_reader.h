// The record of a table row: one field per column, each a stored text or NULL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v2 {

struct StoredField {
    uint32_t offset = 0;  // from the start of the record
    uint32_t size = 0;    // raw bytes, the terminating zero included; 0 for NULL
    bool IsNull() const { return size == 0; }
};

class RecordView {
public:
    // Splits data into its fields, checking that the offsets fit the record.
    // False (with the reason) when they do not. An empty record stands for
    // nullFields NULL fields.
    bool Parse(const uint8_t* data, uint32_t size, size_t nullFields, std::string& error);

    // The same for a record of size bytes of which only the first available could be
    // read (its overflow chain breaks there): the header must lie within them; a
    // field they hold in part keeps that part, the fields after it read as NULL.
    bool ParseCut(const uint8_t* data, uint32_t size, uint32_t available, size_t nullFields, std::string& error);

    // After ParseCut: the first field not read whole (FieldCount() when none), its
    // stored size, and how many non-NULL fields after it were lost.
    size_t CutField() const { return m_cutField; }
    uint32_t CutStoredSize() const { return m_cutStored; }
    size_t LostAfterCut() const { return m_lostAfter; }

    size_t FieldCount() const { return m_fields.size(); }
    const StoredField& Field(size_t index) const { return m_fields[index]; }

    // The field's bytes as stored, its terminator included: what a writer copies back.
    const uint8_t* Raw(size_t index) const { return m_data + m_fields[index].offset; }

    // The whole record as stored: what a writer copies back for a row it keeps.
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }

    // The value as the engine hands it to programs: the text up to the first zero byte.
    size_t TextSize(size_t index) const;
    const char* Text(size_t index) const { return reinterpret_cast<const char*>(Raw(index)); }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    std::vector<StoredField> m_fields;
    size_t m_cutField = 0;
    uint32_t m_cutStored = 0;
    size_t m_lostAfter = 0;
};

} // namespace v2
