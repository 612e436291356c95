// How the SQL functions of translated statements read 2.8 values and give them back.
//
// A 2.8 value arrives as one SQLite 3 value: NULL; TEXT, a 2.8 text; INTEGER, a 2.8
// integer; REAL, a 2.8 double. A BLOB counts as the text of its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

namespace v2 {

// A value as the text the engine would see: integers in decimal, reals as the engine
// prints them, texts and blobs as their bytes.
class ValueText {
public:
    // False when SQLite runs out of memory reading the value; the call's result is
    // then that error.
    bool Read(sqlite3_context* context, sqlite3_value* value);

    bool IsNull() const { return m_null; }
    std::string_view View() const { return m_formatted ? std::string_view(m_number) : m_bytes; }

private:
    bool m_null = true;
    bool m_formatted = false;
    std::string m_number;
    std::string_view m_bytes;
};

// Reads an argument as text. False when the call is already answered: NULL for a NULL
// argument, or the error of a failed read.
bool ReadArgumentText(sqlite3_context* context, sqlite3_value* value, ValueText& text);

// An operand of arithmetic: texts and blobs by the value of their leading number.
struct Operand {
    enum class Kind { Null, Integer, Real };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;

    double AsReal() const { return kind == Kind::Integer ? double(integer) : real; }
};
bool ReadOperand(sqlite3_context* context, sqlite3_value* value, Operand& operand);

// The engine's integer of a text (bit operators): optional sign and the digits that
// follow, in 32-bit wraparound; no digits give 0, leading spaces included.
int32_t WrappedInteger(std::string_view text);

// The C library's atoi, which the engine used for the numbers of substr and round:
// leading white space skipped, saturating as a long, then cut to an int.
int32_t CLibraryAtoi(std::string_view text);

void ResultText(sqlite3_context* context, std::string_view text);

// SQLite 3 would turn a NaN into NULL. The engine prints a NaN as 0 but goes on
// computing with it ((x-x)+1 is 0 when x is an infinity): it is given as the text 0
// marked with this subtype, which the arithmetic reads as a NaN again.
constexpr unsigned kNaNSubtype = 'N';
void ResultReal(sqlite3_context* context, double value);

} // namespace v2
