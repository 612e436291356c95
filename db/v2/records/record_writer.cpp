// Encoding a table row's record, with the format's limits checked (see record_writer.h).
#include "db/v2/records/record_writer.h"

#include "db/v2/pages/format.h"

#include <cstring>

namespace v2 {

namespace {

// Offsets are 1, 2 or 3 bytes wide, chosen so that the whole record stays addressable.
size_t OffsetWidth(size_t dataSize, size_t offsetCount)
{
    // The offsets count towards the size they must address. With 5 offsets, 250 data bytes make a
    // 255-byte record and one-byte offsets do; 251 data bytes reach 256, so each offset takes two
    // bytes and the record grows to 261.
    if (dataSize + offsetCount < 256)
        return 1;
    if (dataSize + 2 * offsetCount < 65536)
        return 2;
    return 3;
}

size_t OffsetWidthOfRecord(size_t recordSize)
{
    // A record does not store its offset width, so it is recovered from the total size. This
    // agrees with OffsetWidth: a record that fails a test there is never smaller than the limit
    // tested here.
    return recordSize < 256 ? 1 : recordSize < 65536 ? 2 : 3;
}

size_t ReadOffset(const char* p, size_t width)
{
    size_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= size_t(uint8_t(p[i])) << (8 * i);
    return value;
}

} // namespace

bool CheckRowid(int64_t rowid, std::string& error)
{
    if (rowid >= INT32_MIN && rowid <= INT32_MAX)
        return true;
    error = "rowid " + std::to_string(rowid)
        + " cannot be stored in a version 2 database, which holds rowids from -2147483648 to 2147483647";
    return false;
}

bool CheckValue(std::string_view value, std::string& error)
{
    if (value.find('\0') == std::string_view::npos)
        return true;
    error = "a value containing a zero byte cannot be stored in a version 2 database";
    return false;
}

bool AppendRecord(std::string& out, const RecordField* fields, size_t count, std::string& error)
{
    // A first pass checks and measures everything, so that out is still untouched when a value or
    // the size is refused.
    size_t dataSize = 0;
    for (size_t k = 0; k < count; ++k) {
        const RecordField& field = fields[k];
        if (field.kind == RecordField::Kind::Text) {
            if (!CheckValue(field.bytes, error))
                return false;
            // The terminator makes an empty text one byte long, which keeps it apart from NULL
            // with its zero bytes.
            dataSize += field.bytes.size() + 1;
        } else if (field.kind == RecordField::Kind::Stored) {
            dataSize += field.bytes.size();
        }
    }
    // There is one offset more than there are fields: the last one marks where the last field
    // ends.
    const size_t width = OffsetWidth(dataSize, count + 1);
    const size_t recordSize = dataSize + width * (count + 1);
    if (recordSize > kMaxRecordSize) {
        error = "too much data for one table row";  // the 2.8 engine's words
        return false;
    }

    const size_t start = out.size();
    out.resize(start + recordSize);
    // Taken only after the resize, which may move the buffer.
    char* header = &out[start];
    char* data = header + width * (count + 1);
    size_t offset = width * (count + 1);
    // The text "ab" followed by a NULL gives three one-byte offsets 3, 6, 6 and then 'a', 'b', 0:
    // six bytes in all.
    for (size_t k = 0; k <= count; ++k) {
        for (size_t i = 0; i < width; ++i)
            header[k * width + i] = char(offset >> (8 * i));  // little-endian in every file
        if (k == count)
            break;
        const RecordField& field = fields[k];
        // Nothing is written and offset stays put, so the next offset repeats this one.
        if (field.kind == RecordField::Kind::Null)
            continue;
        // An empty view may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!field.bytes.empty())
            std::memcpy(data, field.bytes.data(), field.bytes.size());
        data += field.bytes.size();
        offset += field.bytes.size();
        if (field.kind == RecordField::Kind::Text) {
            *data++ = '\0';
            ++offset;
        }
    }
    return true;
}

std::string_view RecordFieldBytes(std::string_view record, size_t fieldCount, size_t k)
{
    if (record.empty() || k >= fieldCount)
        return {};
    const size_t width = OffsetWidthOfRecord(record.size());
    const size_t begin = ReadOffset(record.data() + k * width, width);
    const size_t end = ReadOffset(record.data() + (k + 1) * width, width);
    // The view points into record and still includes a text's terminating zero.
    return record.substr(begin, end - begin);
}

} // namespace v2
