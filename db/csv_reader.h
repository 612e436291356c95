// Reading CSV text record by record, in little memory whatever the file's size.
//
// RFC 4180 with the usual leniencies: CR LF, LF or a lone CR end a line; a field in
// quotes may hold the delimiter, the quote (doubled) and line breaks, kept as they
// are; a UTF-8 byte order mark at the start is skipped. The text may be in any
// encoding iconv knows whose line feed, delimiter and quote are the ASCII bytes: it is
// read line by line and handed on in UTF-8 (a byte the encoding cannot read stays
// the byte it is, as everywhere in the program).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "db/encoding.h"

struct dbCsvFormat {
    char m_delimiter = ',';
    char m_quote = '"';  // '\0': no field is quoted
};

struct dbCsvField {
    std::string m_text;     // UTF-8
    bool m_quoted = false;  // it stood in quotes: "" is an empty text, never NULL
};

class dbCsvReader {
public:
    // A record longer than this is refused: most likely a quote that is never closed.
    static const size_t kMaxRecordBytes = 64 * 1024 * 1024;

    // encoding: the text's; a byte order mark says UTF-8 whatever it is.
    dbCsvReader(std::istream& in, const dbCsvFormat& format, const dbEncoding& encoding);

    // The next record; false at the end of the text, or on a fault (GetError says
    // which line and field).
    bool Next(std::vector<dbCsvField>& fields);

    // The line the last record read starts on, from 1.
    long long RecordLine() const { return m_recordLine; }
    // Bytes of the input taken so far.
    uint64_t BytesRead() const { return m_bytesRead; }
    bool HadByteOrderMark() const { return m_byteOrderMark; }
    const std::string& GetError() const { return m_error; }

private:
    // The next physical line with its line break, in UTF-8; false at the end.
    bool ReadLine();
    // At least one byte in the buffer, unless the input has ended.
    bool Fill();
    bool Fail(long long line, size_t field, const std::string& problem);

    std::istream& m_in;
    dbCsvFormat m_format;
    dbEncoding m_encoding;
    std::vector<char> m_buffer;
    size_t m_bufferAt = 0;
    size_t m_bufferEnd = 0;
    bool m_started = false;
    bool m_byteOrderMark = false;
    bool m_lineTooLong = false;
    std::string m_stops;  // what ends an unquoted value's run of characters
    std::string m_raw;
    std::string m_line;
    long long m_lineNumber = 0;
    long long m_recordLine = 0;
    uint64_t m_bytesRead = 0;
    std::string m_error;
};
