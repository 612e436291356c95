/*
 * Judges a sequence by its first byte, which sets its length and smallest code point, then by its
 * continuation bytes and finished value.
 */
#include "db/utf8.h"

size_t dbUtf8Sequence(const unsigned char* p, size_t left, unsigned long& code)
{
    // Read before left is checked, so left must be at least 1.
    const unsigned char b = p[0];
    size_t length;
    unsigned long min;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2; code = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3; code = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4; code = b & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 gives 0, below its min
    // of 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool dbIsValidUtf8(const std::string& bytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        unsigned long code = 0;
        const size_t length = dbUtf8Sequence(p, left, code);
        if (length == 0)
            return false;
        p += length;
        left -= length;
    }
    return true;
}
