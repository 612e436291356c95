// The JSON documents of the version-2 fixtures and test corpora.
//
// Strings come back as the stored bytes: every code point up to U+00FF is one byte,
// as the documents encode them. Numbers come back as their text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum class Kind { Null, String, Number, Array, Object } kind = Kind::Null;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in document order

    bool IsNull() const { return kind == Kind::Null; }
    // The member called name; a null value when there is none.
    const JsonValue& operator[](const std::string& name) const;
};

// Parses text; throws std::runtime_error on anything it does not understand.
JsonValue ParseJson(const std::string& text);
