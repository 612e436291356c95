/*
 * Turns a parsed JSON document into a tree of JsonValue that no longer depends on the JSON
 * library. Convert walks the document recursively and passes member names and strings through
 * Bytes, which undoes the UTF-8 encoding so that each code point becomes one stored byte.
 */
#include "fixture_json.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// The documents write each stored byte as one code point up to U+00FF; the parser
// hands strings out in UTF-8.
std::string Bytes(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // Joins five bits of the lead byte with six of the next: C3 A9 gives 3 * 64 + 41 =
            // 233, the byte E9.
            const unsigned code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            // Two UTF-8 bytes reach up to U+07FF, so the range still needs checking.
            if (code > 0xFF)
                throw std::runtime_error("JSON: a code point beyond one byte");
            out += char(code);
        } else {
            throw std::runtime_error("JSON: a code point beyond one byte");
        }
    }
    return out;
}

JsonValue Convert(const nlohmann::ordered_json& json)
{
    JsonValue value;
    if (json.is_object()) {
        value.kind = JsonValue::Kind::Object;
        for (auto member = json.begin(); member != json.end(); ++member)
            value.members.emplace_back(Bytes(member.key()), Convert(member.value()));
    } else if (json.is_array()) {
        value.kind = JsonValue::Kind::Array;
        for (const nlohmann::ordered_json& item : json)
            value.items.push_back(Convert(item));
    } else if (json.is_string()) {
        value.kind = JsonValue::Kind::String;
        value.text = Bytes(json.get<std::string>());
    } else if (!json.is_null()) {
        // Booleans land here too, as Number with the text "true" or "false".
        value.kind = JsonValue::Kind::Number;
        value.text = json.dump();
    }
    return value;
}

} // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const
{
    // Static, so the returned reference stays valid and lookups can be chained through a missing
    // member.
    static const JsonValue none;
    for (const auto& member : members)
        if (member.first == name)
            return member.second;
    return none;
}

JsonValue ParseJson(const std::string& text)
{
    try {
        // Members in document order, as the documents list them.
        return Convert(nlohmann::ordered_json::parse(text));
    } catch (const nlohmann::json::exception& failure) {
        // Library errors become std::runtime_error; those thrown by Bytes already are and pass
        // through unchanged.
        throw std::runtime_error(std::string("JSON: ") + failure.what());
    }
}
