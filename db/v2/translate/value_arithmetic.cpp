// Arithmetic, bit operators, truth values, rowid values and operator chains of translated statements.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"
#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

enum class Operator { Add, Subtract, Multiply, Divide, Remainder };

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Integer arithmetic in 64 bits, where the engine wrapped at 32; false when the
// result does not fit, which then is computed in doubles. The divisor is not 0.
bool IntegerResult(Operator op, int64_t a, int64_t b, int64_t& result)
{
    switch (op) {
    case Operator::Add:
        return !__builtin_add_overflow(a, b, &result);
    case Operator::Subtract:
        return !__builtin_sub_overflow(a, b, &result);
    case Operator::Multiply:
        return !__builtin_mul_overflow(a, b, &result);
    case Operator::Divide:
        if (a == kInt64Min && b == -1)
            return false;
        result = a / b;
        return true;
    case Operator::Remainder:
        result = b == -1 ? 0 : a % b;
        return true;
    }
    return false;
}

// False for a division by zero, whose result is NULL. A remainder works on the
// operands' integer parts.
bool RealResult(Operator op, double a, double b, double& result)
{
    switch (op) {
    case Operator::Add:
        result = a + b;
        return true;
    case Operator::Subtract:
        result = a - b;
        return true;
    case Operator::Multiply:
        result = a * b;
        return true;
    case Operator::Divide:
        if (b == 0)
            return false;
        result = a / b;
        return true;
    case Operator::Remainder: {
        const double x = std::trunc(a), y = std::trunc(b);
        if (y == 0)
            return false;
        // Whole numbers a double holds exactly: the integer remainder is fmod's, its sign too.
        constexpr double kExact = 9007199254740992.0;  // 2^53
        if (std::fabs(x) < kExact && std::fabs(y) < kExact) {
            const int64_t remainder = int64_t(x) % int64_t(y);
            result = remainder == 0 ? std::copysign(0.0, x) : double(remainder);
            return true;
        }
        result = std::fmod(x, y);
        return true;
    }
    }
    return false;
}

// a op b; NULL for a NULL operand or a division by zero.
Operand Compute(Operator op, const Operand& a, const Operand& b)
{
    Operand result;
    if (a.kind == Operand::Kind::Null || b.kind == Operand::Kind::Null)
        return result;
    if (a.kind == Operand::Kind::Integer && b.kind == Operand::Kind::Integer) {
        if ((op == Operator::Divide || op == Operator::Remainder) && b.integer == 0)
            return result;
        if (IntegerResult(op, a.integer, b.integer, result.integer)) {
            result.kind = Operand::Kind::Integer;
            return result;
        }
    }
    if (RealResult(op, a.AsReal(), b.AsReal(), result.real))
        result.kind = Operand::Kind::Real;
    return result;
}

void ResultOperand(sqlite3_context* context, const Operand& value)
{
    if (value.kind == Operand::Kind::Integer)
        sqlite3_result_int64(context, value.integer);
    else if (value.kind == Operand::Kind::Real)
        ResultReal(context, value.real);
    else
        sqlite3_result_null(context);
}

template <Operator op>
void Arithmetic(sqlite3_context* context, int, sqlite3_value** argv)
{
    Operand a;
    Operand b;
    if (ReadOperand(context, argv[0], a) && ReadOperand(context, argv[1], b))
        ResultOperand(context, Compute(op, a, b));
}

// Unary minus on anything but a numeric literal.
void Negate(sqlite3_context* context, int, sqlite3_value** argv)
{
    Operand x;
    if (!ReadOperand(context, argv[0], x))
        return;
    if (x.kind == Operand::Kind::Null)
        sqlite3_result_null(context);
    else if (x.kind == Operand::Kind::Integer && x.integer != kInt64Min)
        sqlite3_result_int64(context, -x.integer);
    else
        ResultReal(context, -x.AsReal());
}

// A double as the 32-bit integer of a bit operation: its integer part, wrapped.
int32_t BitsOfReal(double value)
{
    const double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (std::isnan(wrapped))
        return 0;
    return int32_t(uint32_t(int64_t(wrapped)));
}

// False when reading failed; a NULL leaves isNull set.
bool ReadBits(sqlite3_context* context, sqlite3_value* value, bool& isNull, int32_t& bits)
{
    isNull = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        isNull = true;
        return true;
    case SQLITE_INTEGER:
        bits = int32_t(uint32_t(uint64_t(sqlite3_value_int64(value))));
        return true;
    case SQLITE_FLOAT:
        bits = BitsOfReal(sqlite3_value_double(value));
        return true;
    default: {
        ValueText text;
        if (!text.Read(context, value))
            return false;
        bits = WrappedInteger(text.View());
        return true;
    }
    }
}

enum class BitOperator { And, Or, ShiftLeft, ShiftRight };

int32_t BitResult(BitOperator op, int32_t a, int32_t b)
{
    // The machine the engine ran on takes shift counts modulo 32: 1<<32 is 1.
    const unsigned count = unsigned(b) & 31u;
    switch (op) {
    case BitOperator::And:
        return a & b;
    case BitOperator::Or:
        return a | b;
    case BitOperator::ShiftLeft:
        return int32_t(uint32_t(a) << count);
    case BitOperator::ShiftRight:
        return a >> count;
    }
    return 0;
}

template <BitOperator op>
void Bits(sqlite3_context* context, int, sqlite3_value** argv)
{
    bool aNull = false;
    bool bNull = false;
    int32_t a = 0;
    int32_t b = 0;
    if (!ReadBits(context, argv[0], aNull, a) || !ReadBits(context, argv[1], bNull, b))
        return;
    if (aNull || bNull)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, BitResult(op, a, b));
}

void BitNot(sqlite3_context* context, int, sqlite3_value** argv)
{
    bool isNull = false;
    int32_t bits = 0;
    if (!ReadBits(context, argv[0], isNull, bits))
        return;
    if (isNull)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, ~bits);
}

// The engine reads a text's leading sign and digits as an integer: ' 1', '0.5', 'abc'
// are false, '1 ', '5.', '1e5' true. Unlike the engine, which wraps at 32 bits,
// '4294967296' counts as the non-zero number it is.
bool TextIsTrue(std::string_view text)
{
    size_t pos = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        if (text[pos] != '0')
            return true;
    return false;
}

void Truth(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int(context, sqlite3_value_int64(value) != 0);
        return;
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        sqlite3_result_int(context, std::trunc(real) != 0);
        return;
    }
    default: {
        ValueText text;
        if (text.Read(context, value))
            sqlite3_result_int(context, TextIsTrue(text.View()));
        return;
    }
    }
}

bool IsRowidNumber(double value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()
        && value == std::trunc(value);
}

enum class RowidRead { Null, Valid, Invalid, Failed };

// The rowid a value stands for: a 32-bit integer without loss, or a text that looks
// like one.
RowidRead ReadRowid(sqlite3_context* context, sqlite3_value* value, int64_t& rowid)
{
    double number = 0;
    bool valid = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return RowidRead::Null;
    case SQLITE_INTEGER: {
        const int64_t integer = sqlite3_value_int64(value);
        valid = integer >= std::numeric_limits<int32_t>::min() && integer <= std::numeric_limits<int32_t>::max();
        number = double(integer);
        break;
    }
    case SQLITE_FLOAT:
        number = sqlite3_value_double(value);
        valid = IsRowidNumber(number);
        break;
    default: {
        ValueText text;
        if (!text.Read(context, value))
            return RowidRead::Failed;
        valid = LooksLikeNumber(text.View());
        number = valid ? TextToNumber(text.View()) : 0;
        valid = valid && IsRowidNumber(number);
        break;
    }
    }
    rowid = int64_t(number);
    return valid ? RowidRead::Valid : RowidRead::Invalid;
}

// The value given for an INTEGER PRIMARY KEY or rowid.
void Rowid(sqlite3_context* context, int, sqlite3_value** argv)
{
    int64_t rowid = 0;
    switch (ReadRowid(context, argv[0], rowid)) {
    case RowidRead::Null:
        sqlite3_result_null(context);
        break;
    case RowidRead::Valid:
        sqlite3_result_int64(context, rowid);
        break;
    case RowidRead::Invalid:
        sqlite3_result_error(context, "datatype mismatch", -1);
        break;
    case RowidRead::Failed:
        break;
    }
}

// The rowid a value looks up: a value that stands for none finds no row (NULL).
void RowidKey(sqlite3_context* context, int, sqlite3_value** argv)
{
    int64_t rowid = 0;
    const RowidRead read = ReadRowid(context, argv[0], rowid);
    if (read == RowidRead::Valid)
        sqlite3_result_int64(context, rowid);
    else if (read != RowidRead::Failed)
        sqlite3_result_null(context);
}

// A new rowid for a table whose largest rowid is the largest the format holds: the
// engine then tries random rowids, small ones first, until it finds a free one.
// The argument is the table's name in SQL.
void FreeRowid(sqlite3_context* context, int, sqlite3_value** argv)
{
    const char* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_stmt* lookup = nullptr;
    const std::string sql = std::string("SELECT 1 FROM ") + (table ? table : "") + " WHERE rowid = ?1";
    if (sqlite3_prepare_v2(sqlite3_context_db_handle(context), sql.c_str(), -1, &lookup, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(sqlite3_context_db_handle(context)), -1);
        return;
    }
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        uint32_t random = 0;
        sqlite3_randomness(int(sizeof random), &random);
        const int64_t candidate = attempt < kAttempts / 2 ? int64_t(random & 0xFFFFFF) : int64_t(int32_t(random));
        sqlite3_bind_int64(lookup, 1, candidate);
        const int rc = sqlite3_step(lookup);
        sqlite3_reset(lookup);
        if (rc == SQLITE_DONE && candidate != 0) {
            sqlite3_finalize(lookup);
            sqlite3_result_int64(context, candidate);
            return;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            break;
    }
    sqlite3_finalize(lookup);
    sqlite3_result_error(context, "database is full", -1);
}

// ---- Operator chains ----
//
// a op b op c ... is written as one call, v2_chain(ops, a, b, c, ...), ops holding a
// letter for each operator, applied from left to right as the engine applies them, so
// that the SQL of 100,000 terms is as shallow as that of three, where nested calls
// soon overflow SQLite 3's parser. A chain longer than one call's arguments has its
// operands packed in lists, v2_list(...), which may hold lists in turn.

constexpr unsigned kListSubtype = 'L';

// A value on its way through a chain: a number as an Operand holds it, or a text:
// an argument's own bytes, which stay while the call runs, or the text it made.
struct ChainValue {
    bool isText = false;
    Operand number;
    std::string_view text;
    std::string made;

    bool IsNull() const { return !isText && number.kind == Operand::Kind::Null; }
};

Operand NumberOf(const ChainValue& value)
{
    if (!value.isText)
        return value.number;
    Operand number;
    number.kind = Operand::Kind::Real;
    number.real = TextToNumber(value.text);
    return number;
}

int32_t BitsOf(const ChainValue& value)
{
    if (value.isText)
        return WrappedInteger(value.text);
    if (value.number.kind == Operand::Kind::Integer)
        return int32_t(uint32_t(uint64_t(value.number.integer)));
    return BitsOfReal(value.number.real);
}

// -1 for NULL, else 0 or 1.
int TruthOf(const ChainValue& value)
{
    if (value.IsNull())
        return -1;
    if (value.isText)
        return TextIsTrue(value.text);
    if (value.number.kind == Operand::Kind::Integer)
        return value.number.integer != 0;
    return std::trunc(value.number.real) != 0;
}

std::string TextOf(const ChainValue& value)
{
    if (value.isText)
        return std::string(value.text);
    return value.number.kind == Operand::Kind::Integer ? IntegerText(value.number.integer) : RealText(value.number.real);
}

ChainValue Truth(int truth)
{
    ChainValue value;
    if (truth >= 0) {
        value.number.kind = Operand::Kind::Integer;
        value.number.integer = truth;
    }
    return value;
}

// False for an operator letter the chain does not know.
bool Apply(char op, ChainValue& acc, const ChainValue& next)
{
    static const struct {
        char letter;
        Operator op;
    } kArithmetic[] = {{'+', Operator::Add}, {'-', Operator::Subtract}, {'*', Operator::Multiply},
                       {'/', Operator::Divide}, {'%', Operator::Remainder}};
    for (const auto& entry : kArithmetic) {
        if (entry.letter == op) {
            acc.number = Compute(entry.op, NumberOf(acc), NumberOf(next));
            acc.isText = false;
            return true;
        }
    }
    static const struct {
        char letter;
        BitOperator op;
    } kBits[] = {{'&', BitOperator::And}, {'|', BitOperator::Or}, {'<', BitOperator::ShiftLeft},
                 {'>', BitOperator::ShiftRight}};
    for (const auto& entry : kBits) {
        if (entry.letter == op) {
            const bool null = acc.IsNull() || next.IsNull();
            acc.number.kind = null ? Operand::Kind::Null : Operand::Kind::Integer;
            acc.number.integer = null ? 0 : BitResult(entry.op, BitsOf(acc), BitsOf(next));
            acc.isText = false;
            return true;
        }
    }
    if (op == 'c') {
        if (acc.IsNull() || next.IsNull()) {
            acc.isText = false;
            acc.number = Operand();
        } else {
            std::string made = TextOf(acc);
            made += TextOf(next);
            acc.made = std::move(made);
            acc.text = acc.made;
            acc.isText = true;
        }
        return true;
    }
    if (op != 'A' && op != 'O')
        return false;
    // Three-valued AND and OR.
    const int a = TruthOf(acc), b = TruthOf(next);
    const int decisive = op == 'A' ? 0 : 1;
    acc = Truth(a == decisive || b == decisive ? decisive : a < 0 || b < 0 ? -1 : 1 - decisive);
    return true;
}

void PackValue(const ChainValue& value, std::string& out)
{
    if (value.isText) {
        const uint32_t size = uint32_t(value.text.size());
        out += 't';
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        out += value.text;
    } else if (value.number.kind == Operand::Kind::Integer) {
        out += 'i';
        out.append(reinterpret_cast<const char*>(&value.number.integer), sizeof value.number.integer);
    } else if (value.number.kind == Operand::Kind::Real) {
        out += 'r';
        out.append(reinterpret_cast<const char*>(&value.number.real), sizeof value.number.real);
    } else {
        out += 'n';
    }
}

// The values a list packed, appended to values; false when its bytes are not a list's.
bool UnpackList(std::string_view bytes, std::vector<ChainValue>& values)
{
    for (size_t at = 0; at < bytes.size();) {
        ChainValue value;
        const char kind = bytes[at++];
        const size_t fixed = kind == 't' ? sizeof(uint32_t) : kind == 'i' || kind == 'r' ? 8 : 0;
        if (bytes.size() - at < fixed)
            return false;
        if (kind == 't') {
            uint32_t size = 0;
            std::memcpy(&size, bytes.data() + at, sizeof size);
            at += sizeof size;
            if (bytes.size() - at < size)
                return false;
            value.isText = true;
            value.text = bytes.substr(at, size);
            at += size;
        } else if (kind == 'i') {
            value.number.kind = Operand::Kind::Integer;
            std::memcpy(&value.number.integer, bytes.data() + at, fixed);
        } else if (kind == 'r') {
            value.number.kind = Operand::Kind::Real;
            std::memcpy(&value.number.real, bytes.data() + at, fixed);
        } else if (kind != 'n') {
            return false;
        }
        at += kind == 't' ? 0 : fixed;
        values.push_back(std::move(value));
    }
    return true;
}

// The values an argument stands for: itself, or the values of the list it is.
bool ReadChainValues(sqlite3_context* context, sqlite3_value* argument, std::vector<ChainValue>& values)
{
    const int type = sqlite3_value_type(argument);
    if (type == SQLITE_BLOB && sqlite3_value_subtype(argument) == kListSubtype) {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(argument));
        if (UnpackList(std::string_view(bytes ? bytes : "", size_t(sqlite3_value_bytes(argument))), values))
            return true;
        sqlite3_result_error(context, "a list of chain operands is damaged", -1);
        return false;
    }
    ChainValue value;
    if ((type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_value_subtype(argument) != kNaNSubtype) {
        const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(argument))
                                                : sqlite3_value_blob(argument);
        const int size = sqlite3_value_bytes(argument);
        if (!bytes && size > 0) {
            sqlite3_result_error_nomem(context);
            return false;
        }
        value.isText = true;
        value.text = size > 0 ? std::string_view(static_cast<const char*>(bytes), size_t(size)) : std::string_view();
    } else if (!ReadOperand(context, argument, value.number)) {
        return false;
    }
    values.push_back(std::move(value));
    return true;
}

bool ReadChainArguments(sqlite3_context* context, int argc, sqlite3_value** argv, std::vector<ChainValue>& values)
{
    for (int i = 0; i < argc; ++i)
        if (!ReadChainValues(context, argv[i], values))
            return false;
    return true;
}

void List(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    std::vector<ChainValue> values;
    if (!ReadChainArguments(context, argc, argv, values))
        return;
    std::string packed;
    for (const ChainValue& value : values)
        PackValue(value, packed);
    sqlite3_result_blob(context, packed.data(), int(packed.size()), SQLITE_TRANSIENT);
    sqlite3_result_subtype(context, kListSubtype);
}

void Chain(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const char* ops = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::vector<ChainValue> values;
    if (!ops || !ReadChainArguments(context, argc - 1, argv + 1, values))
        return;
    const std::string_view letters(ops, size_t(sqlite3_value_bytes(argv[0])));
    if (values.size() != letters.size() + 1) {
        sqlite3_result_error(context, "an operator chain has not one operand more than operators", -1);
        return;
    }
    ChainValue& acc = values[0];
    for (size_t i = 0; i < letters.size(); ++i) {
        if (!Apply(letters[i], acc, values[i + 1])) {
            sqlite3_result_error(context, "an operator chain holds an unknown operator", -1);
            return;
        }
    }
    if (acc.isText)
        sqlite3_result_text(context, acc.text.data(), int(acc.text.size()), SQLITE_TRANSIENT);
    else
        ResultOperand(context, acc.number);
}

} // namespace

bool RegisterArithmeticFunctions(sqlite3* db, std::string& error)
{
    static const ScalarFunction kFunctions[] = {
        {"v2_add", 2, true, Arithmetic<Operator::Add>},
        {"v2_sub", 2, true, Arithmetic<Operator::Subtract>},
        {"v2_mul", 2, true, Arithmetic<Operator::Multiply>},
        {"v2_div", 2, true, Arithmetic<Operator::Divide>},
        {"v2_mod", 2, true, Arithmetic<Operator::Remainder>},
        {"v2_neg", 1, true, Negate},
        {"v2_bitand", 2, true, Bits<BitOperator::And>},
        {"v2_bitor", 2, true, Bits<BitOperator::Or>},
        {"v2_shl", 2, true, Bits<BitOperator::ShiftLeft>},
        {"v2_shr", 2, true, Bits<BitOperator::ShiftRight>},
        {"v2_bitnot", 1, true, BitNot},
        {"v2_truth", 1, true, Truth},
        {"v2_rowid", 1, true, Rowid},
        {"v2_rowid_key", 1, true, RowidKey},
        {"v2_free_rowid", 1, false, FreeRowid},
        {"v2_list", -1, true, List},
        {"v2_chain", -1, true, Chain},
    };
    return RegisterScalars(db, kFunctions, std::size(kFunctions), nullptr, error);
}

} // namespace v2
