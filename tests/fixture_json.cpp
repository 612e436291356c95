#include "fixture_json.h"

#include <stdexcept>

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    JsonValue Document()
    {
        JsonValue value = Value();
        Skip();
        if (m_at != m_text.size())
            Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what)
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(m_at));
    }

    void Skip()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r'
                                        || m_text[m_at] == '\t'))
            ++m_at;
    }

    bool Take(char c)
    {
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    JsonValue Value()
    {
        Skip();
        JsonValue value;
        if (Take('{')) {
            value.kind = JsonValue::Kind::Object;
            if (Take('}'))
                return value;
            do {
                Skip();
                std::string name = String();
                if (!Take(':'))
                    Fail("':' expected");
                value.members.emplace_back(std::move(name), Value());
            } while (Take(','));
            if (!Take('}'))
                Fail("'}' expected");
        } else if (Take('[')) {
            value.kind = JsonValue::Kind::Array;
            if (Take(']'))
                return value;
            do
                value.items.push_back(Value());
            while (Take(','));
            if (!Take(']'))
                Fail("']' expected");
        } else if (m_text.compare(m_at, 4, "null") == 0) {
            m_at += 4;
        } else {
            value.kind = JsonValue::Kind::String;
            value.text = String();
        }
        return value;
    }

    std::string String()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            Fail("a string expected");
        ++m_at;
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                Fail("unfinished escape");
            c = m_text[m_at++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                const unsigned long code = std::stoul(m_text.substr(m_at, 4), nullptr, 16);
                m_at += 4;
                if (code > 0xFF)
                    Fail("a code point beyond one byte");
                out += char(code);
                break;
            }
            default: out += c; break;
            }
        }
        if (m_at >= m_text.size())
            Fail("unfinished string");
        ++m_at;
        return out;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

} // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const
{
    static const JsonValue none;
    for (const auto& member : members)
        if (member.first == name)
            return member.second;
    return none;
}

JsonValue ParseJson(const std::string& text)
{
    return Parser(text).Document();
}
