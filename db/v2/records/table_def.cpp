// What makes a column a text column to the 2.8 engine (see table_def.h).
#include "db/v2/records/table_def.h"


namespace v2 {

bool IsTextType(const std::string& text)
{
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    auto follows = [&](size_t i, const char* three) {
        return lower(text[i + 1]) == three[0] && lower(text[i + 2]) == three[1] && lower(text[i + 3]) == three[2];
    };
    // A match may start anywhere: VARCHAR(20) matches at index 3. Adding 3 to i instead of
    // subtracting it from the unsigned size keeps texts under four bytes from wrapping the bound.
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        // The engine ORs 0x60 into the first byte instead of folding its case.
        const char first = char(static_cast<unsigned char>(text[i]) | 0x60);
        // Both 'T' (0x54) and '4' (0x34) have become 't' (0x74) here, so "4ext" counts as well.
        if (((first == 'b' || first == 'c') && follows(i, "lob")) || (first == 'c' && follows(i, "har"))
            || (first == 't' && follows(i, "ext")))
            return true;
    }
    return false;
}

} // namespace v2
