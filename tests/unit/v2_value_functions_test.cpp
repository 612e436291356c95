// The SQL functions of translated 2.8 statements, checked through SQL against what the
// genuine 2.8 engine gives for the same expressions. A 2.8 expression is translated by
// hand: a quoted literal and a numeric literal that is not a plain 32-bit integer are
// TEXT (2.50 is '2.50'), a plain integer literal is an SQLite integer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "db/v2/translate/collations.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"
#include "db/v2/records/text_order.h"
#include "db/v2/translate/value_functions.h"

namespace {

// An expected value: text nullptr is NULL; type, when given, is SQLite 3's typeof().
struct Case {
    // SQL text that Evaluate splices into its SELECT, so it must be one scalar expression. Quoted
    // and bare numbers are different inputs: '10' arrives as TEXT, 10 as an integer.
    const char* expression;
    // Compared with the value after v2_text, not with SQLite 3's own rendering: a real 13 is
    // written "13" here, where a plain cast to text would give "13.0".
    const char* text;
    // When left at nullptr the type check is skipped, so a case without a type says nothing about
    // the storage class.
    const char* type = nullptr;
};

// Keeps NULL apart from the empty string in comparisons. The null check has to come first, because
// building a std::string from a null pointer is undefined.
std::optional<std::string> Optional(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Gives each test a fresh in-memory database with the functions and collations registered. Tests
// either list Case rows for ExpectValues, which looks at one value and its type, or use Rows for
// queries with several columns, groups or connections.
class V2ValueFunctions : public ::testing::Test {
protected:
    // The functions get the address of m_counters, not its values. The member therefore has to
    // stay alive until TearDown has closed the connection, which the fixture's lifetime ensures.
    void SetUp() override { m_db = OpenDatabase(&m_counters); }

    // sqlite3_close refuses to close while a prepared statement is still open, which is why Rows
    // and Evaluate finalize theirs before returning.
    void TearDown() override { sqlite3_close(m_db); }

    // Static, with the counters as a parameter, so that a test can open a second connection beside
    // m_db and show what is kept per connection. The caller closes the handle.
    static sqlite3* OpenDatabase(const v2::ChangeCounters* counters)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        std::string error;
        EXPECT_TRUE(v2::RegisterValueFunctions(db, counters, error)) << error;
        EXPECT_TRUE(v2::RegisterCollations(db, error)) << error;
        return db;
    }

    // For statements whose rows don't matter. sqlite3_exec allocates the message on failure and
    // leaves it null on success; sqlite3_free accepts both.
    void Run(const std::string& sql)
    {
        char* message = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message)) << (message ? message : "");
        sqlite3_free(message);
    }

    // The rows of a query, each column's value as text ("NULL" for NULL) and joined by '|'.
    static std::vector<std::string> Rows(sqlite3* db, const std::string& sql)
    {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sqlite3_errmsg(db);
        // Starts as an error so that a failed prepare, which leaves the statement null and skips
        // the loop, also fails the SQLITE_DONE check below.
        int rc = SQLITE_ERROR;
        while (statement && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // The text is fetched before its byte count, since the fetch may convert the value
                // and the count must be that of the converted text. Using the count keeps bytes
                // after an embedded zero.
                const unsigned char* text = sqlite3_column_text(statement, c);
                row += (c ? "|" : "")
                    + (text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, c))) : "NULL");
            }
            rows.push_back(row);
        }
        // The loop stops on any result other than a row; only SQLITE_DONE means that the query ran
        // to its end rather than failing halfway through.
        EXPECT_EQ(SQLITE_DONE, rc) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return rows;
    }

    std::vector<std::string> Rows(const std::string& sql) { return Rows(m_db, sql); }

    // What one expression gave. On failure error is set and text stays empty, which looks just
    // like NULL, so a caller has to look at error as well.
    struct Outcome {
        std::optional<std::string> text;  // the 2.8 text of the value
        std::string type;
        std::string error;
    };

    // Reports failures in the Outcome instead of failing the test itself, so that a test can also
    // expect an error, as RowidValues does.
    Outcome Evaluate(const std::string& expression)
    {
        Outcome outcome;
        // The inner SELECT names the value x, so typeof sees it before v2_text turns it into text.
        // For v2_add('10','3') the row is "13" and "real"; typeof(v2_text(x)) would say "text" for
        // it.
        const std::string sql = "SELECT v2_text(x), typeof(x) FROM (SELECT " + expression + " AS x)";
        sqlite3_stmt* statement = nullptr;
        // A failed prepare leaves the statement null, so this early return has nothing to
        // finalize.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            outcome.error = sqlite3_errmsg(m_db);
            return outcome;
        }
        if (sqlite3_step(statement) == SQLITE_ROW) {
            if (const unsigned char* text = sqlite3_column_text(statement, 0))
                outcome.text = std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, 0)));
            outcome.type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        } else {
            // Errors raised while the function runs arrive here, since the statement itself
            // compiled. The message is copied before sqlite3_finalize, because later calls on the
            // connection may replace it.
            outcome.error = sqlite3_errmsg(m_db);
        }
        sqlite3_finalize(statement);
        return outcome;
    }

    void ExpectValues(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expression);
            const Outcome outcome = Evaluate(c.expression);
            // Checked along with the text because a failed expression also has no text and would
            // otherwise pass as an expected NULL.
            EXPECT_EQ("", outcome.error);
            EXPECT_EQ(Optional(c.text), outcome.text);
            if (c.type) {
                EXPECT_EQ(c.type, outcome.type);
            }
        }
    }

    sqlite3* m_db = nullptr;
    // The two values differ so that a mix-up between v2_change_count, which gives 10, and
    // v2_last_statement_change_count, which gives 8, shows up.
    v2::ChangeCounters m_counters{10, 8};
};

// The expected form has at most 15 significant digits with trailing zeros dropped: 2.0 / 3 ends in
// ...667 and 1.5 * 2 is "3". The exponent form starts at 1e15 and below 0.0001, so 123456789012345
// stays plain while 0.00001 becomes 1e-05. 100000000000000.5 lies exactly between two 15-digit
// results and goes up. Both infinities print as "NaN" and a real NaN as "0".
TEST(V2NumberText, RealsPrintAsTheEngineFormatsThem)
{
    // Literal texts convert as the engine converts them before computing.
    const struct {
        double value;
        const char* text;
    } reals[] = {
        {2.0 / 3, "0.666666666666667"},
        {100.0 / 3, "33.3333333333333"},
        {1.5 * 2, "3"},
        {0.1 + 0.2, "0.3"},
        {v2::TextToNumber("123456789.123456789"), "123456789.123457"},
        {100000000000000.5, "100000000000001"},  // the C library prints ...000
        {v2::TextToNumber("738.74933333333342"), "738.749333333334"},  // the C library: ...333
        {v2::TextToNumber("216852.77278786546"), "216852.772787866"},
        {1e15 + 0.5, "1e+15"},
        {123456789012345.0, "123456789012345"},
        {v2::TextToNumber("123456789012345678"), "1.23456789012346e+17"},
        {v2::TextToNumber("99999999999999999999"), "1e+20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {v2::TextToNumber("1.5e-7"), "1.5e-07"},
        {1e100, "1e+100"},
        {-1.5e-300, "-1.5e-300"},
        {1.7976931348623157e308, "1.79769313486232e+308"},
        {-2.5, "-2.5"},
        {15032385529.0, "15032385529"},
        {0.0, "0"},
        {-0.0, "0"},
        {INFINITY, "NaN"},
        {-INFINITY, "NaN"},
        {NAN, "0"},
    };
    for (const auto& r : reals) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.text, v2::RealText(r.value));
    }
}

// The operand types choose the arithmetic. Two integers give an integer, so v2_div(10,3) is 3; one
// text or real makes the result real, so v2_div(10,'3.0') is 3.33333333333333. v2_mod first cuts
// its operands to whole numbers: '7.9' and '2.9' become 7 and 2 with remainder 1, and '0.5'
// becomes a zero divisor, hence NULL. v2_mod('1e20','7') needs the true remainder 2 although 1e20
// doesn't fit in 64 bits.
TEST_F(V2ValueFunctions, ArithmeticOnTextsIntegersAndReals)
{
    // In v2_chain the first argument holds one operator letter for each step. '+*-/' over 1, 2, 3,
    // '0.5', 4 runs 1+2=3, 3*3=9, 9-0.5=8.5, 8.5/4=2.125. '%&<|>' over 7, 4, 6, 2, 1, 1 runs
    // 7%4=3, 3&6=2, 2<<2=8, 8|1=9, 9>>1=4. 'c' joins texts, while 'A' and 'O' are AND and OR with
    // SQL's three-valued logic: (1 AND 0) OR NULL is NULL, but (1 OR NULL) AND '1 ' is 1.
    ExpectValues({
        // Column texts: a number-shaped prefix counts, anything else is 0.
        {"v2_add('10','3')", "13", "real"},
        {"v2_sub('10','3')", "7"},
        {"v2_mul('10','3')", "30"},
        {"v2_div('10','3')", "3.33333333333333", "real"},
        {"v2_mod('10','3')", "1", "real"},
        {"v2_add('abc','1')", "1"},
        {"v2_sub('abc','1')", "-1"},
        {"v2_div('abc','1')", "0"},
        {"v2_add('12abc','1')", "13"},
        {"v2_div('12abc','1')", "12"},
        {"v2_add(' 12','1')", "1"},
        {"v2_add('1e3','1')", "1001"},
        {"v2_add('0x10','1')", "1"},
        {"v2_add('','1')", "1"},
        {"v2_mul('-0','1')", "0"},
        {"v2_add('2147483647','1')", "2147483648"},
        {"v2_div('5.5','2')", "2.75"},
        {"v2_mod('5.5','2')", "1"},
        {"v2_add(NULL,'1')", nullptr},
        {"v2_mul(3,NULL)", nullptr},
        // Integers stay integers; division truncates, % takes the dividend's sign.
        {"v2_div(10,3)", "3", "integer"},
        {"v2_div(-7,2)", "-3", "integer"},
        {"v2_div(7,-2)", "-3"},
        {"v2_mod(-7,3)", "-1", "integer"},
        {"v2_mod(7,-3)", "1"},
        {"v2_mod('7.9','2.9')", "1", "real"},
        {"v2_mod('-7','3')", "-1", "real"},
        {"v2_mod('1e20','7')", "2", "real"},
        {"v2_div(10,'3.0')", "3.33333333333333"},
        {"v2_div('10',3)", "3.33333333333333"},
        {"v2_add(1,'1')", "2", "real"},
        {"v2_mul(1.5,2)", "3", "real"},
        // Division by zero.
        {"v2_div(1,0)", nullptr},
        {"v2_mod(1,0)", nullptr},
        {"v2_div('1.0','0.0')", nullptr},
        {"v2_div(0,0)", nullptr},
        {"v2_div(1,'0')", nullptr},
        {"v2_div(1,'abc')", nullptr},
        {"v2_mod(5,'0.5')", nullptr},
        // Where the engine wraps at 32 bits the answer is the true one, in 64 bits and
        // then in doubles.
        {"v2_add(2147483647,1)", "2147483648", "integer"},
        {"v2_mul(65536,65536)", "4294967296", "integer"},
        {"v2_sub(-2147483647,2)", "-2147483649", "integer"},
        {"v2_add(9223372036854775807,1)", "9.22337203685478e+18", "real"},
        {"v2_div(-9223372036854775807-1,-1)", "9.22337203685478e+18", "real"},
        {"v2_mod(-9223372036854775807-1,-1)", "0", "integer"},
        // Computed reals print as the engine prints them.
        {"v2_div('2.0',3)", "0.666666666666667"},
        {"v2_div('1.0',7)", "0.142857142857143"},
        {"v2_add('1e15','0.5')", "1e+15"},
        {"v2_mul('0.00001',1)", "1e-05"},
        {"v2_mul('100000000000000.5',1)", "100000000000001"},
        {"v2_mul('738.74933333333342',1)", "738.749333333334"},
        {"v2_add('99999999999999999999',0)", "1e+20"},
        {"v2_mul('1e308',10)", "NaN"},
        {"v2_mul('1e300','1e300')", "NaN"},
        // A NaN prints as 0 and stays a NaN in what is computed from it.
        {"v2_sub(v2_mul('1e308',10),v2_mul('1e308',10))", "0"},
        {"v2_add(v2_sub(v2_mul('1e308',10),v2_mul('1e308',10)),1)", "0"},
        {"v2_chain('-+', '1e400', '1e400', 1)", "0"},
        // A chain applies its operators from left to right, as the nested calls would.
        {"v2_chain('+*-/', 1, 2, 3, '0.5', 4)", "2.125", "real"},
        {"v2_chain('+c', 1, 2, 'x')", "3x", "text"},
        {"v2_chain('%&<|>', 7, 4, 6, 2, 1, 1)", "4", "integer"},
        {"v2_chain('AO', 1, 0, NULL)", nullptr},
        {"v2_chain('OA', 1, NULL, '1 ')", "1", "integer"},
        {"v2_chain('+', v2_list(1, v2_list(2)))", "3", "integer"},
        {"v2_chain('+-', 1, NULL, 2)", nullptr},
        {"v2_mul('0.0',-1)", "0"},
        {"v2_sub('5.0',5)", "0"},
        {"v2_sub(3,'5.0')", "-2"},
    });
}

// Minus and the bit operators read the same text differently. v2_neg uses the whole number, so
// '1e3' gives -1000; the bit operators stop at the first non-digit, so '1e3' is 1 and v2_bitnot
// gives -2. A change to one conversion must not be carried over to the other.
TEST_F(V2ValueFunctions, UnaryMinusAndBitOperators)
{
    // Bit results are signed 32-bit values. 4294967297 is 2^32+1 and keeps only its low bits,
    // giving 1; 2147483647 shifted left by one becomes -2. Shift counts wrap at 32, so
    // v2_shl(1,32) is 1, and a right shift keeps the sign, so -8 becomes -4. The one integer whose
    // negation overflows 64 bits becomes a real in v2_neg.
    ExpectValues({
        {"v2_neg('10')", "-10", "real"},
        {"v2_neg('abc')", "0"},
        {"v2_neg('12abc')", "-12"},
        {"v2_neg(' 12')", "0"},
        {"v2_neg('1e3')", "-1000"},
        {"v2_neg('-0')", "0"},
        {"v2_neg('-2.50')", "2.5"},
        {"v2_neg(NULL)", nullptr},
        {"v2_neg(5)", "-5", "integer"},
        {"v2_neg(-9223372036854775807-1)", "9.22337203685478e+18", "real"},
        // Operands become 32-bit integers: texts by their sign and leading digits.
        {"v2_bitnot('10')", "-11", "integer"},
        {"v2_bitor('10',1)", "11"},
        {"v2_bitand('10',1)", "0"},
        {"v2_shl('10',1)", "20"},
        {"v2_shr('10',1)", "5"},
        {"v2_bitnot('abc')", "-1"},
        {"v2_bitor(' 12',1)", "1"},
        {"v2_bitnot('12abc')", "-13"},
        {"v2_bitnot('1e3')", "-2"},
        {"v2_bitand('1e3',1)", "1"},
        {"v2_bitnot('2147483647')", "-2147483648"},
        {"v2_shl('2147483647',1)", "-2"},
        {"v2_shr('2147483647',1)", "1073741823"},
        {"v2_bitnot('5.5')", "-6"},
        {"v2_shl('5.5',1)", "10"},
        {"v2_bitand(6,3)", "2"},
        {"v2_bitor(6,3)", "7"},
        {"v2_bitnot(0)", "-1"},
        {"v2_shl(1,31)", "-2147483648"},
        {"v2_shl(1,32)", "1"},
        {"v2_shr(-8,1)", "-4"},
        {"v2_bitor('2.9',0)", "2"},
        {"v2_bitor(2.9,0)", "2"},
        {"v2_bitor(-2.9,0)", "-2"},
        {"v2_bitor(4294967297,0)", "1"},
        {"v2_bitor('4294967297',0)", "1"},
        {"v2_bitnot(NULL)", nullptr},
        {"v2_shl(1,NULL)", nullptr},
    });
}

// A value is true when its whole part isn't zero, which is why '0.5' and 0.5 are false and -1.5 is
// true. A leading space makes a text count as 0, a trailing one does not. NULL stays NULL instead
// of becoming false.
TEST_F(V2ValueFunctions, TruthValues)
{
    ExpectValues({
        {"v2_truth('7')", "1", "integer"},
        {"v2_truth('0')", "0"},
        {"v2_truth('-0')", "0"},
        {"v2_truth('0.5')", "0"},
        {"v2_truth('1.5')", "1"},
        {"v2_truth(' 1')", "0"},
        {"v2_truth('1 ')", "1"},
        {"v2_truth('+1')", "1"},
        {"v2_truth('abc')", "0"},
        {"v2_truth('')", "0"},
        {"v2_truth('0x1')", "0"},
        {"v2_truth('5.')", "1"},
        {"v2_truth('1e5')", "1"},
        {"v2_truth('2147483648')", "1"},
        {"v2_truth('4294967296')", "1"},  // the engine's 32-bit wrap makes it false
        {"v2_truth(NULL)", nullptr},
        {"v2_truth(0)", "0"},
        {"v2_truth(-3)", "1"},
        {"v2_truth(0.5)", "0"},
        {"v2_truth(-1.5)", "1"},
    });
}

// The pattern is the first argument and the text the second. Matching counts bytes, so '__' fits
// the two bytes of one é. v2_like folds ASCII letter case, v2_glob does not.
TEST_F(V2ValueFunctions, LikeAndGlobMatchBytes)
{
    // Numbers are matched by their spelling: '7%' doesn't fit '007'. Within a glob class, a ]
    // placed first and a - placed last stand for themselves, as '[]]' and '[a-]' show.
    ExpectValues({
        {"v2_like('ABC','abc')", "1", "integer"},
        {"v2_like('a%','ABC')", "1"},
        {"v2_like('%',NULL)", nullptr},
        {"v2_like(NULL,'x')", nullptr},
        {"v2_like('\xC3\x89','\xC3\xA9')", "0"},  // É and é: only ASCII folds
        {"v2_like('__','\xC3\xA9')", "1"},
        {"v2_like('a\\_c','a_c')", "0"},  // no escape character
        {"v2_like('7%','7 ')", "1"},
        {"v2_like('7%','007')", "0"},
        {"v2_like('%b%d','abcd')", "1"},
        {"v2_like('%b%d','abcde')", "0"},
        {"v2_like('','')", "1"},
        {"v2_like('','a')", "0"},
        {"v2_glob('a*','abc')", "1"},
        {"v2_glob('A*','abc')", "0"},
        {"v2_glob('a?c','abc')", "1"},
        {"v2_glob('a?c','ac')", "0"},
        {"v2_glob('[^a]','b')", "1"},
        {"v2_glob('[a-c]','B')", "0"},
        {"v2_glob('[a-c]','b')", "1"},
        {"v2_glob('[]]',']')", "1"},
        {"v2_glob('[a-]','-')", "1"},
        {"v2_glob('*[0-9]','x7')", "1"},
        {"v2_glob('a[','a[')", "0"},  // a class without its end matches nothing
        {"v2_glob('*.txt','a.b.txt')", "1"},
    });
}

TEST_F(V2ValueFunctions, HostilePatternsTakeLittleTime)
{
    // A backtracking matcher would take about 10000^25 steps here.
    std::string pattern;
    // Each "%a" can match at any position in the text, which is what multiplies the choices for a
    // matcher that retries them all.
    for (int i = 0; i < 25; ++i)
        pattern += "%a";
    // The text has no b while both patterns end in one, so the match must fail, and a failure is
    // the case in which all the choices would be tried.
    const std::string text(10000, 'a');
    // No clock is read; the test passes by finishing with 0 for both functions. The glob pattern
    // covers the other shape, a long run of adjacent stars.
    EXPECT_EQ(std::vector<std::string>{"0|0"},
              Rows("SELECT v2_like('" + pattern + "%b', '" + text + "'), v2_glob('" + std::string(50, '*') + "a*b', '"
                   + text + "')"));
}

// Lengths and positions count bytes: é has length 2, and v2_substr can return half of it. Some
// literals are split, as in "\xC3\xA9" "a", because a C++ hex escape takes in every hex digit that
// follows, and letters such as a, b and e are hex digits.
TEST_F(V2ValueFunctions, TextFunctions)
{
    // In v2_substr a negative start counts from the end. For 'hello',-10,7 the start lies five
    // bytes before the text, which uses up five of the seven and leaves "he". v2_abs edits the
    // text rather than computing, so '-007' gives '007'. v2_round keeps its digit count between 0
    // and 30, and 2.675 gives 2.67 because the nearest double lies just below it.
    // v2_distinct_value brings equal numbers to one spelling ('1.50' to 1.5, '007' to 7) and
    // leaves other texts such as ' 7' alone.
    ExpectValues({
        {"v2_text(5)", "5", "text"},
        {"v2_text(2.5)", "2.5", "text"},
        {"v2_text(x'6162')", "ab", "text"},
        {"v2_length('-2.50')", "5", "integer"},
        {"v2_length('')", "0"},
        {"v2_length('\xC3\xA9')", "2"},
        {"v2_length(v2_div(10,'4.0'))", "3"},
        {"v2_length(NULL)", nullptr},
        {"v2_substr('hello',2,3)", "ell", "text"},
        {"v2_substr('hello',0,2)", "he"},
        {"v2_substr('hello',-3,2)", "ll"},
        {"v2_substr('hello',-10,7)", "he"},
        {"v2_substr('hello',4,10)", "lo"},
        {"v2_substr('hello',2,-1)", ""},
        {"v2_substr('hello',10,2)", ""},
        {"v2_substr('hello','2abc',2)", "el"},
        {"v2_substr('hello','2.9',2)", "el"},
        {"v2_substr('hello',' 2',2)", "el"},
        {"v2_substr(12345,2,2)", "23"},
        {"v2_substr('\xC3\xA9" "a',1,1)", "\xC3"},
        {"v2_substr(NULL,1,1)", nullptr},
        {"v2_abs('-2.50')", "2.50", "text"},
        {"v2_abs(-5)", "5", "text"},
        {"v2_abs('-007')", "007"},
        {"v2_abs('-abc')", "-abc"},
        {"v2_abs('-0.0')", "0.0"},
        {"v2_abs('--5')", "--5"},
        {"v2_abs(NULL)", nullptr},
        {"v2_round('2.5')", "2", "text"},
        {"v2_round('-2.5')", "-2"},
        {"v2_round('3.14159',2)", "3.14"},
        {"v2_round('abc')", "0"},
        {"v2_round('1e20')", "100000000000000000000"},
        {"v2_round('2.675',2)", "2.67"},
        {"v2_round('1.5',-1)", "2"},
        {"v2_round('1.5',40)", "1.500000000000000000000000000000"},
        {"v2_round('007',1)", "7.0"},
        {"v2_round('',1)", "0.0"},
        {"v2_round(NULL)", nullptr},
        {"v2_round(1,NULL)", nullptr},
        {"v2_upper('abc')", "ABC", "text"},
        {"v2_lower('ABC')", "abc"},
        {"v2_upper('stra\xC3\x9F" "e')", "STRA\xC3\x9F" "E"},
        {"v2_upper('caf\xE9')", "CAF\xE9"},
        {"v2_lower('\xC3\x80" "B')", "\xC3\x80" "b"},
        {"v2_upper('1e3')", "1E3"},
        {"v2_upper(NULL)", nullptr},
        {"v2_quote('abc')", "'abc'", "text"},
        {"v2_quote('-2.50')", "-2.50"},
        {"v2_quote('1e3')", "1e3"},
        {"v2_quote('-0.0')", "-0.0"},
        {"v2_quote(' 5')", "' 5'"},
        {"v2_quote('')", "''"},
        {"v2_quote('it''s')", "'it''s'"},
        {"v2_quote(NULL)", "NULL"},
        {"v2_nullif(1,'1.0')", nullptr},
        {"v2_nullif('a','A')", "a", "text"},
        {"v2_nullif('007',7)", nullptr},
        {"v2_nullif(NULL,1)", nullptr},
        {"v2_nullif(1,NULL)", "1"},
        {"v2_nullif('abc','abc')", nullptr},
        {"v2_distinct_value('1.50')", "1.5", "text"},
        {"v2_distinct_value('007')", "7"},
        {"v2_distinct_value('1e3')", "1000"},
        {"v2_distinct_value('-0')", "0"},
        {"v2_distinct_value(' 7')", " 7"},
        {"v2_distinct_value(NULL)", nullptr},
    });
}

// The first argument isn't a candidate but chooses the comparison: 1 by number, 0 by text. So
// v2_min(1,3,10,2) picks 2 out of 3, 10 and 2, while v2_min(0,'3','10') picks '10'. By number,
// texts that are no numbers come after the numbers, hence 'a' as the maximum of 1 and 'a'. A
// single NULL makes the result NULL.
TEST_F(V2ValueFunctions, ScalarMinAndMax)
{
    ExpectValues({
        {"v2_min(1,3,10,2)", "2", "text"},
        {"v2_max(1,3,10,2)", "10"},
        {"v2_min(0,'3','10')", "10"},
        {"v2_max(0,'3','10')", "3"},
        {"v2_min(0,'b','a','c')", "a"},
        {"v2_max(1,1,'a')", "a"},
        {"v2_max(0,'007',7)", "7"},
        {"v2_min(1,'7','007')", "7"},  // of equal values min keeps the first,
        {"v2_max(1,'7','007')", "007"},  // max the last
        {"v2_min(1,1,NULL)", nullptr},
        {"v2_max(0,NULL,'a')", nullptr},
    });
}

// A rowid may be spelled in any way as long as its value is whole and fits in 32 signed bits:
// '007', '3.0' and '1e1' give the integers 7, 3 and 10. NULL passes through without an error.
TEST_F(V2ValueFunctions, RowidValues)
{
    ExpectValues({
        {"v2_rowid(5)", "5", "integer"},
        {"v2_rowid('007')", "7", "integer"},
        {"v2_rowid('+8')", "8"},
        {"v2_rowid('3.0')", "3"},
        {"v2_rowid(3.0)", "3", "integer"},
        {"v2_rowid('4.00')", "4"},
        {"v2_rowid('1e1')", "10"},
        {"v2_rowid('-0')", "0"},
        {"v2_rowid(2147483647)", "2147483647"},
        {"v2_rowid('-2147483648')", "-2147483648"},
        {"v2_rowid(NULL)", nullptr},
    });
    // Values on the wrong side of each limit: a fraction, no number, spaces before or after, and
    // one step beyond either end of the 32-bit range. '5 ' is refused here, although v2_truth
    // accepts '1 '.
    for (const char* value : {"'1.5'", "1.5", "'abc'", "' 5'", "''", "'5 '", "'2147483648'", "2147483648", "'-2147483649'"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ("datatype mismatch", Evaluate(std::string("v2_rowid(") + value + ")").error);
    }
}

TEST_F(V2ValueFunctions, EngineAndConnectionFunctions)
{
    ExpectValues({
        {"v2_sqlite_version()", "2.8.17", "text"},
        {"v2_change_count()", "10", "integer"},
        {"v2_last_statement_change_count()", "8", "integer"},
        {"typeof(v2_random())", "integer"},
    });
    // Changed after registration on purpose: the functions have to read the counters at each call.
    // Values copied during registration would still give 10|8 here.
    m_counters = {3, 1};
    EXPECT_EQ(std::vector<std::string>{"3|1"}, Rows("SELECT v2_change_count(), v2_last_statement_change_count()"));

    // Random numbers are 32-bit and differ; any arguments are accepted.
    EXPECT_EQ(std::vector<std::string>{"1|1"},
              Rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                   "SELECT min(r) >= -2147483648 AND max(r) <= 2147483647, count(DISTINCT r) > 190 "
                   "FROM (SELECT v2_random(i, 'x') AS r FROM n)"));

    // The sequence grows by one per call and per connection.
    const std::vector<std::string> first = Rows("SELECT v2_seq(), v2_seq()");
    // Stops the test before first[0] is read if the query gave no row.
    ASSERT_EQ(1u, first.size());
    // The start value is read rather than assumed, so only the steps count: if the first row is
    // 1|2, the next call must give 3.
    const long long a = std::stoll(first[0]);
    EXPECT_EQ(std::to_string(a) + "|" + std::to_string(a + 1), first[0]);
    EXPECT_EQ(std::vector<std::string>{std::to_string(a + 2)}, Rows("SELECT v2_seq()"));

    // Without counters both counts must read 0. The sequence starts at 1 here although the first
    // connection has already used three numbers, so it isn't shared.
    sqlite3* other = OpenDatabase(nullptr);
    EXPECT_EQ(std::vector<std::string>{"0|0|1"}, Rows(other, "SELECT v2_change_count(), v2_last_statement_change_count(), v2_seq()"));
    // TearDown closes only m_db, so the second connection is closed here.
    sqlite3_close(other);
}

// NULLs are left out of sums, averages, minima and maxima, while a text that is no number counts
// as 0 in a sum and as one more value in an average. For group 1 that is 10+9+0=19 over three
// values, or 6.33333333333333.
TEST_F(V2ValueFunctions, Aggregates)
{
    Run("CREATE TABLE t(g, a);"
        "INSERT INTO t VALUES (1, '10'), (1, '9'), (1, 'abc'), (1, NULL), (2, '2.50'), (2, '007'), (3, NULL)");
    // The last four columns compare the same values by number and then by text: in group 1 the
    // minimum is 9 by number but 10 by text. Group 3 holds only a NULL, so its sum is 0 while the
    // rest are NULL.
    EXPECT_EQ((std::vector<std::string>{
                  "1|19|6.33333333333333|9|abc|10|abc",
                  "2|9.5|4.75|2.50|007|007|2.50",
                  "3|0|NULL|NULL|NULL|NULL|NULL",
              }),
              Rows("SELECT g, v2_text(v2_sum(a)), v2_text(v2_avg(a)), v2_min_agg(1, a), v2_max_agg(1, a),"
                   " v2_min_agg(0, a), v2_max_agg(0, a) FROM t GROUP BY g ORDER BY g"));
    // Group 2 has two rows, so each constant is added twice: 1 gives 2, '2.50' gives 5, and the
    // integer quotient 10/4=2 gives 4.
    EXPECT_EQ(std::vector<std::string>{"2|5|4|3|real|text"},
              Rows("SELECT v2_text(v2_sum(1)), v2_text(v2_sum('2.50')), v2_text(v2_sum(v2_div(10, 4))),"
                   " v2_text(v2_avg(3)), typeof(v2_sum(1)), typeof(v2_min_agg(1, 5)) FROM t WHERE g = 2"));
    // No row has g = 9, yet a query without GROUP BY still returns one row. The sum must be a real
    // 0 there, not NULL.
    EXPECT_EQ(std::vector<std::string>{"0|real|NULL|NULL|NULL"},
              Rows("SELECT v2_text(v2_sum(a)), typeof(v2_sum(a)), v2_avg(a), v2_min_agg(1, a), v2_max_agg(1, a)"
                   " FROM t WHERE g = 9"));
    // v2_add(a, 0) turns 'abc' into 0, which then becomes the smallest number, whereas a || ''
    // keeps the texts as they are.
    EXPECT_EQ(std::vector<std::string>{"007|abc|0|10"},
              Rows("SELECT v2_min_agg(0, a || ''), v2_max_agg(0, a || ''), v2_min_agg(1, v2_add(a, 0)),"
                   " v2_max_agg(1, v2_add(a, 0)) FROM t"));
    // The table has seven rows, so the sum is 7 * 2147483647 = 15032385529, well past 32 bits and
    // still printed without an exponent.
    EXPECT_EQ(std::vector<std::string>{"15032385529"}, Rows("SELECT v2_text(v2_sum(2147483647)) FROM t"));
    EXPECT_EQ(std::vector<std::string>{"1e+16|3.33333333333333e+15"},
              Rows("SELECT v2_text(v2_sum(column1)), v2_text(v2_avg(column1)) FROM (VALUES ('1e16'), (1), (1))"));
    // The three texts have equal values, so by number the minimum keeps the first one, '7', and
    // the maximum the last one, '007'. By text '7.0' is the largest, because '7' is a prefix of
    // it.
    EXPECT_EQ(std::vector<std::string>{"7|007|7.0|7"},
              Rows("SELECT v2_min_agg(1, column1), v2_max_agg(1, column1), v2_max_agg(0, column1), v2_min_agg(1, 7.0)"
                   " FROM (VALUES ('7'), ('7.0'), ('007'))"));
}

// Days past the end of a month roll over into the next: January 31 plus one month is February 31,
// which in the leap year 2004 becomes March 2. An unmodified '2004-06-31' comes back as given;
// even '+0 days' is enough to turn it into July 1.
TEST_F(V2ValueFunctions, DatesAndTimes)
{
    // A bare number is a Julian day unless 'unixepoch' follows. The pair 'localtime','utc' cancels
    // out, so that case doesn't depend on the machine's time zone. 2004-03-01 is a Monday, so
    // 'weekday 1' stays put and 'weekday 0' moves on to Sunday. %s rounds to the nearest second:
    // 13:14:15.678 gives 1078146856, one more than the value for 13:14:15. 'now' is only checked
    // against a lower bound because the clock moves on.
    ExpectValues({
        {"v2_date('2004-02-29','+1 year')", "2005-03-01", "text"},
        {"v2_time('12:34:56.789')", "12:34:56", "text"},
        {"v2_datetime('2000-01-01 00:00:00','-1 day')", "1999-12-31 00:00:00"},
        {"v2_julianday('2000-01-01')", "2451544.5", "real"},
        {"v2_strftime('%Y/%m/%d %H:%M:%f %j %w %s','2004-03-01 13:14:15.678')", "2004/03/01 13:14:15.678 061 1 1078146856"},
        {"v2_date('abc')", nullptr},
        {"v2_date(NULL)", nullptr},
        {"v2_date('2004-13-01')", nullptr},
        {"v2_time('25:00')", nullptr},
        {"v2_datetime('2453065.5')", "2004-03-01 00:00:00"},
        {"v2_datetime(2453065.5)", "2004-03-01 00:00:00"},
        {"v2_date('2004-06-31')", "2004-06-31"},
        {"v2_datetime('2004-01-31','+1 month')", "2004-03-02 00:00:00"},
        // Beyond what was measured, an ordinary calendar.
        {"v2_date('2004-06-31','+0 days')", "2004-07-01"},
        {"v2_date('2004-02-29','-1 year')", "2003-03-01"},
        {"v2_date('2004-12-15','+2 months')", "2005-02-15"},
        {"v2_date('2004-03-15','-3 months')", "2003-12-15"},
        {"v2_datetime('2004-03-01 12:00','+90 minutes','-30 seconds')", "2004-03-01 13:29:30"},
        {"v2_datetime('2004-03-01 12:00','+1.5 hours')", "2004-03-01 13:30:00"},
        {"v2_datetime('2004-03-15 10:20:30','start of month')", "2004-03-01 00:00:00"},
        {"v2_datetime('2004-03-15 10:20:30','start of year')", "2004-01-01 00:00:00"},
        {"v2_datetime('2004-03-15 10:20:30','start of day')", "2004-03-15 00:00:00"},
        {"v2_date('2004-03-01','weekday 0')", "2004-03-07"},
        {"v2_date('2004-03-01','weekday 1')", "2004-03-01"},
        {"v2_datetime('1078146855','unixepoch')", "2004-03-01 13:14:15"},
        {"v2_datetime('2004-03-01','unixepoch')", nullptr},
        // The engine knows no T and no Z, and adds a zone to the time.
        {"v2_datetime('2004-03-01T12:00:00+02:00')", nullptr},
        {"v2_datetime('2004-03-01 12:00:00Z')", nullptr},
        {"v2_datetime('2004-03-01 12:00:00+02:00')", "2004-03-01 14:00:00"},
        {"v2_datetime('2004-03-01 12:00:00','localtime','utc')", "2004-03-01 12:00:00"},
        {"v2_date('2004-03-01','+1 fortnight')", nullptr},
        {"v2_date('2004-03-01',NULL)", nullptr},
        {"v2_strftime('%W %j %d','2004-01-01')", "00 001 01"},
        {"v2_strftime('%W','2004-01-05')", "01"},
        {"v2_strftime('100%%','2004-01-01')", "100%"},
        {"v2_strftime('%q','2004-01-01')", nullptr},
        {"v2_julianday('now') > 2459000", "1"},
    });
}

// Numbers come before all other texts, and those compare by their bytes, so ' 7' and '' both
// follow any number. 9007199254740993 is 2^53+1, which a double can't hold; it rounds to 2^53 and
// equals its neighbour, while the 16-digit pair above it is small enough to stay distinct.
TEST(V2Collation, PlainIntegersCompareAsTheirValues)
{
    // The fast path for plain integers must agree with the conversion to double.
    const struct {
        const char* a;
        const char* b;
        int order;
    } pairs[] = {
        {"7", "007", 0},
        {"-0", "0", 0},
        {"0", "0", 0},
        {"10", "9", 1},
        {"-10", "-9", -1},
        {"-1", "0", -1},
        {"-5", "5", -1},
        {"2", "10", -1},
        {"-2", "-10", 1},
        {"1e1", "10", 0},
        {"0.0", "-0", 0},
        {"123456789012345", "123456789012346", -1},
        {"-123456789012345", "-123456789012344", -1},
        {"1234567890123456", "1234567890123457", -1},
        {"9007199254740993", "9007199254740992", 0},  // equal as doubles, as in the engine's keys
        {" 7", "7", 1},
        {"", "0", 1},
        {"abc", "1", 1},
        {"-", "0", 1},
        {"abc", "abd", -1},
        {"", "", 0},
        {"", "abc", -1},
    };
    // Reduces a comparison result to -1, 0 or 1, because the table only fixes its sign, not its
    // size.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.a) + " vs " + p.b);
        EXPECT_EQ(p.order, sign(v2::CompareNumericTexts(p.a, p.b)));
        // The same pair goes through the conversion to double, so a shortcut in
        // CompareNumericTexts that disagrees with it fails here.
        EXPECT_EQ(p.order, sign(v2::CompareNumericTextsByValue(p.a, p.b)));
        // Swapping the arguments must flip the sign. Sorting and index lookups rely on this, and
        // SQLite requires it of a collation.
        EXPECT_EQ(-p.order, sign(v2::CompareNumericTexts(p.b, p.a)));
    }
}

TEST_F(V2ValueFunctions, NumericCollationOrdersAndKeysByValue)
{
    // The UNIQUE column builds its index with the collation, so the inserts already test it: 'abc'
    // and 'ABC' must be different keys for this statement to succeed.
    Run("CREATE TABLE n(x TEXT COLLATE v2_numeric UNIQUE);"
        "INSERT INTO n VALUES ('10'), ('9'), ('abc'), ('ABC'), ('-1'), (' 5'), (''), ('2.5')");
    // Numbers are sorted by value, then the other texts by byte: the empty text, the leading
    // space, upper case and then lower case. ' 5' is in the second group because its space keeps
    // it from being a number.
    EXPECT_EQ((std::vector<std::string>{"-1", "2.5", "9", "10", "", " 5", "ABC", "abc"}), Rows("SELECT x FROM n ORDER BY x"));
    // Equal numbers are one key, as in the engine's unique indexes.
    EXPECT_EQ(SQLITE_CONSTRAINT, sqlite3_exec(m_db, "INSERT INTO n VALUES ('1e1')", nullptr, nullptr, nullptr));
    // COLLATE binds to the right-hand operand alone, but an explicit collation on either side
    // governs the whole comparison.
    EXPECT_EQ(std::vector<std::string>{"1|0"}, Rows("SELECT '7' = '007' COLLATE v2_numeric, '7' = ' 7' COLLATE v2_numeric"));
}

} // namespace
