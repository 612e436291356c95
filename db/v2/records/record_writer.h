// Records of version-2 table rows: the field offsets, then each field, and the checks
// for what the format cannot hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace v2 {

// One field of a row as the writer is given it.
struct RecordField {
    enum class Kind : uint8_t {
        Null,    // SQL NULL: a field of no bytes
        Text,    // a value: stored with its terminating zero added
        Stored,  // a field copied unchanged from the old file: its bytes exactly as they were
    };
    Kind kind = Kind::Null;
    std::string_view bytes;

    static RecordField Null() { return {Kind::Null, {}}; }
    static RecordField Text(std::string_view value) { return {Kind::Text, value}; }
    static RecordField Stored(std::string_view field) { return {Kind::Stored, field}; }
};

// False, with the reason, for a rowid outside the signed 32-bit range the format stores.
bool CheckRowid(int64_t rowid, std::string& error);

// False, with the reason, for a value the format cannot hold (one with a zero byte).
bool CheckValue(std::string_view value, std::string& error);

// Appends the record of the fields to out. False, with the reason and out unchanged,
// when a value holds a zero byte or the record would pass the format's size limit.
bool AppendRecord(std::string& out, const RecordField* fields, size_t count, std::string& error);

// The stored bytes of field k of a record this writer made (empty for NULL).
// Assumes a well-formed record: it is for indexing rows just built.
std::string_view RecordFieldBytes(std::string_view record, size_t fieldCount, size_t k);

} // namespace v2
