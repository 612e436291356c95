// The statements that come again with other literals, translated and prepared once: an
// INSERT, UPDATE or DELETE of the 2.8 dialect is known by its shape (its tokens, each
// literal's kind in place of its value) and the working copy's statement made of it
// the first time, with parameters where the literals go, is bound and run again for
// every statement of that shape. A shape goes in only when its translation with other
// literals of the same kinds moves nothing but those literals; the cache is emptied
// whenever the schema, and with it any translation, may have changed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/sql/sql_tree.h"
#include "db/v2/translate/translator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace v2 {

class StatementCache {
public:
    // The shape of a statement (its text as read) and the literals it holds.
    struct Shape {
        std::string key;  // empty: a statement not to keep
        std::vector<std::string> literals;  // each as it binds: a string's value, a number's digits
    };
    // The statement's tokens of text from begin to end (as the parser has them);
    // options: what its translation depends on beyond the statement and the schema.
    static Shape ShapeOf(const std::string& text, const Token* begin, const Token* end,
                         const TranslateOptions& options);
    // What the rest of a run needs of a statement read: the same for every statement of
    // its shape.
    struct Head {
        StatementType type = StatementType::Insert;
        Conflict conflict = Conflict::None;
    };

    StatementCache();
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    void Use(sqlite3* db) { m_db = db; }

    // Whether a statement is kept for the shape, free to be taken; statement gets the
    // head of the statement it was made of.
    bool Knows(const Shape& shape, Statement& statement) const;

    // The statement for the shape with its literals bound, and its translation and the
    // databases it writes, as kept; null when the shape is not kept (or is in use).
    sqlite3_stmt* Take(const Shape& shape, Translation& translation, std::set<std::string>& written);

    // Learns the shape of a statement just translated with its literals (translation)
    // and prepared (writing written): translates it again with others, as translate
    // does, and keeps a statement of parameters when only the literals moved. A shape
    // that does not keep is remembered as such.
    using Translate = std::function<bool(const std::string& statement, Translation& translation)>;
    void Learn(const Shape& shape, const Head& head, const std::string& statement, const Translation& translation,
               const std::set<std::string>& written, const Translate& translate);

    // A statement handed out is done with: one of the cache's is kept for its next
    // use, any other finalized.
    void Finish(sqlite3_stmt* statement);

    // Forgets every shape (statements in use go when they are finished).
    void Clear();
    // Finalizes every statement, in use or not: before the working copy closes.
    void Close();

private:
    struct Kept;
    sqlite3* m_db = nullptr;
    std::map<std::string, std::unique_ptr<Kept>> m_kept;  // none: a shape that does not keep
    std::set<sqlite3_stmt*> m_forgotten;                   // in use when the cache was cleared
};

} // namespace v2
