// How the text of a database file is read and typed: the bytes it stores taken in a
// named encoding (through the C library's iconv), or by default as they are: UTF-8,
// and any other byte as itself, as the rest of the program shows it.
//
// A version-2 file records no encoding; old programs stored whatever their pages
// used. Showing never changes a stored byte: what cannot be read in the encoding
// stays as the byte it is, and typed text goes back to the same bytes.
#pragma once

#include <memory>
#include <string>

class dbEncoding {
public:
    // The default: bytes as they are.
    dbEncoding() = default;

    // The encoding iconv knows by name ("WINDOWS-1251", "ISO-8859-2", "SHIFT_JIS"...);
    // false, with the reason, when it knows none. UTF-8 is the default.
    static bool Find(const std::string& name, dbEncoding& encoding, std::string& error);

    bool IsDefault() const { return !m_converters; }
    // The name given to Find; "UTF-8" for the default.
    const std::string& Name() const { return m_name; }

    // Stored bytes in UTF-8, as the program shows text; a byte the encoding cannot
    // read is kept as it is. False when there was such a byte (by default: when the
    // bytes are not valid UTF-8).
    bool ToUtf8(const std::string& stored, std::string& utf8) const;

    // Text in UTF-8 (a byte that is no UTF-8 stands for itself) as the encoding
    // stores it; false, with a message naming it, for a character the encoding
    // cannot hold.
    bool FromUtf8(const std::string& utf8, std::string& stored, std::string& error) const;

private:
    struct Converters;
    std::string m_name = "UTF-8";
    std::shared_ptr<Converters> m_converters;
};
