// Decoding a table row's record (see record_reader.h).
#include "db/v2/records/record_reader.h"

#include <cstring>

namespace v2 {

namespace {

// The width of the offsets follows from the total size of the record.
uint32_t OffsetWidth(uint32_t size)
{
    // The width is not stored in the record, so reader and writer must derive the same one: 255
    // bytes take one-byte offsets, 256 take two-byte ones.
    return size < 256 ? 1 : size < 65536 ? 2 : 3;
}

uint32_t ReadOffset(const uint8_t* p, uint32_t width)
{
    uint32_t value = p[0];
    if (width > 1)
        value |= uint32_t(p[1]) << 8;
    if (width > 2)
        value |= uint32_t(p[2]) << 16;
    return value;
}

} // namespace

bool RecordView::Parse(const uint8_t* data, uint32_t size, size_t nullFields, std::string& error)
{
    return ParseCut(data, size, size, nullFields, error);
}

bool RecordView::ParseCut(const uint8_t* data, uint32_t size, uint32_t available, size_t nullFields,
                          std::string& error)
{
    // Only the pointer is kept, so the buffer must outlive the view.
    m_data = data;
    m_size = size;
    m_fields.clear();
    m_cutStored = 0;
    m_lostAfter = 0;
    if (size == 0) {
        m_fields.resize(nullFields);
        m_cutField = nullFields;
        return true;
    }
    const uint32_t width = OffsetWidth(size);
    if (size < width) {
        error = "a record is too short for its header";
        return false;
    }
    if (available < width) {
        error = "its overflow chain breaks before the end of its header";
        return false;
    }
    // The first field starts right behind the header, so its offset is also the header's length:
    // with one-byte offsets, a first offset of 4 means four offsets and three fields.
    const uint32_t first = ReadOffset(data, width);
    if (first < 2 * width || first % width != 0 || first > size) {
        error = "a record header does not fit its record";
        return false;
    }
    if (first > available) {
        error = "its overflow chain breaks before the end of its header";
        return false;
    }
    const uint32_t count = first / width - 1;
    m_fields.resize(count);
    uint32_t start = first;
    for (uint32_t k = 0; k < count; ++k) {
        // Stays within the header, already known to be available. Equal offsets make a NULL field;
        // an offset may not go back.
        const uint32_t end = ReadOffset(data + (k + 1) * width, width);
        if (end < start || end > size) {
            error = "a record header does not fit its record";
            return false;
        }
        m_fields[k].offset = start;
        m_fields[k].size = end - start;
        start = end;
    }
    m_cutField = count;
    for (uint32_t k = 0; k < count; ++k) {
        StoredField& field = m_fields[k];
        if (field.size == 0 || field.offset + field.size <= available)
            continue;
        // With 6 of 10 bytes available, a field from 5 to 10 becomes the cut one: m_cutStored
        // keeps 5 and its size shrinks to 1. Later fields start past the available bytes and drop
        // to size 0.
        if (m_cutField == count) {
            m_cutField = k;
            m_cutStored = field.size;
        } else if (field.size > 0) {
            ++m_lostAfter;
        }
        field.size = field.offset < available ? available - field.offset : 0;
    }
    return true;
}

size_t RecordView::TextSize(size_t index) const
{
    // A field without a zero byte, such as one cut short, counts whole.
    const StoredField& field = m_fields[index];
    const void* zero = std::memchr(Raw(index), 0, field.size);
    return zero ? size_t(static_cast<const uint8_t*>(zero) - Raw(index)) : field.size;
}

} // namespace v2
