/*
 * Splits CSV text from a stream into records of fields. Next pulls one physical line at a time
 * from ReadLine, which takes bytes from the buffer that Fill refills and hands the line on in
 * UTF-8; an open quoted value makes Next pull further lines into the same record. Size limits on a
 * line and on a record keep an unclosed quote from gathering a huge file in memory. False from
 * Next means the end or a fault, told apart by the error text.
 */
#include "db/csv_reader.h"

namespace {

const size_t kBufferBytes = 1 << 20;
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kTooLong[] = "the row is longer than 64 MB (is a quote never closed?)";

} // namespace

dbCsvReader::dbCsvReader(std::istream& in, const dbCsvFormat& format, const dbEncoding& encoding)
    : m_in(in), m_format(format), m_encoding(encoding), m_buffer(kBufferBytes)
{
    m_stops = {m_format.m_delimiter, '\r', '\n'};
}

bool dbCsvReader::Fill()
{
    // Refills only when the buffer is used up, so unread bytes are never overwritten.
    if (m_bufferAt < m_bufferEnd)
        return true;
    m_in.read(m_buffer.data(), std::streamsize(m_buffer.size()));
    m_bufferAt = 0;
    m_bufferEnd = size_t(m_in.gcount());
    return m_bufferEnd > 0;
}

bool dbCsvReader::ReadLine()
{
    m_raw.clear();
    if (!m_started) {
        m_started = true;
        // The mark may only be known once three bytes are in, however the input comes.
        while (m_raw.size() < 3 && Fill() && m_buffer[m_bufferAt] == kByteOrderMark[m_raw.size()])
            m_raw += m_buffer[m_bufferAt++];
        // Bytes that match only part of the mark stay in m_raw and begin the first line. A whole
        // mark is dropped but still counted in m_bytesRead, and the default encoding then takes
        // the bytes as the UTF-8 they are.
        if (m_raw == kByteOrderMark) {
            m_byteOrderMark = true;
            m_encoding = dbEncoding();
            m_bytesRead += 3;
            m_raw.clear();
        }
    }
    bool ended = false;
    while (!ended && Fill()) {
        const char* begin = m_buffer.data() + m_bufferAt;
        const char* end = m_buffer.data() + m_bufferEnd;
        const char* stop = begin;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        if (stop < end) {
            ended = true;
            ++stop;
        }
        m_raw.append(begin, stop);
        m_bufferAt += size_t(stop - begin);
        // CR LF is one line break, even when the buffer ends between them.
        if (ended && m_raw.back() == '\r' && Fill() && m_buffer[m_bufferAt] == '\n')
            m_raw += m_buffer[m_bufferAt++];
        // Checked only while no line break has come, so m_raw passes the limit by no more than
        // about one buffer.
        if (!ended && m_raw.size() > kMaxRecordBytes) {
            m_lineTooLong = true;
            return false;
        }
    }
    // A blank line still holds its line break, so an empty m_raw means the end of the input.
    if (m_raw.empty())
        return false;
    m_bytesRead += m_raw.size();
    ++m_lineNumber;
    if (m_encoding.IsDefault())
        m_line.swap(m_raw);
    else
        m_encoding.ToUtf8(m_raw, m_line);
    return true;
}

bool dbCsvReader::Fail(long long line, size_t field, const std::string& problem)
{
    m_error = "line " + std::to_string(line) + ", column " + std::to_string(field + 1) + ": " + problem;
    return false;
}

bool dbCsvReader::Next(std::vector<dbCsvField>& fields)
{
    fields.clear();
    // ReadLine gives up before counting a line that is too long, hence the + 1.
    if (!ReadLine())
        return m_lineTooLong ? Fail(m_lineNumber + 1, 0, kTooLong) : false;
    m_recordLine = m_lineNumber;
    fields.emplace_back();
    size_t recordBytes = 0;
    bool inQuotes = false;
    bool afterQuote = false;
    const char quote = m_format.m_quote;
    for (size_t at = 0;;) {
        if (at == m_line.size()) {
            if (!inQuotes)
                return true;  // the last line of the text, without a line break
            // The quoted value goes on in the next line; the break that ended this one is already
            // part of it.
            if (!ReadLine())
                return Fail(m_recordLine, fields.size() - 1,
                            m_lineTooLong ? kTooLong : "the quoted value that starts here is never closed");
            at = 0;
            continue;
        }
        const char c = m_line[at];
        // Taken anew each round, since emplace_back may move the fields.
        dbCsvField& field = fields.back();
        if (inQuotes) {
            if (c != quote) {
                // Line breaks and delimiters inside quotes are part of the value.
                const size_t next = m_line.find(quote, at);
                const size_t stop = next == std::string::npos ? m_line.size() : next;
                field.m_text.append(m_line, at, stop - at);
                recordBytes += stop - at;
                at = stop;
            } else if (at + 1 < m_line.size() && m_line[at + 1] == quote) {
                // A doubled quote stands for one quote character: "a""b" reads as a"b.
                field.m_text += quote;
                ++recordBytes;
                at += 2;
            } else {
                inQuotes = false;
                afterQuote = true;
                ++at;
            }
        } else if (c == '\r' || c == '\n') {
            return true;
        } else if (c == m_format.m_delimiter) {
            // The next field exists as soon as its delimiter is read, so a line that ends in a
            // delimiter has an empty last field.
            fields.emplace_back();
            afterQuote = false;
            ++at;
        } else if (afterQuote) {
            return Fail(m_lineNumber, fields.size() - 1, "text after the closing quote");
        } else if (c == quote && quote != '\0' && field.m_text.empty() && !field.m_quoted) {
            field.m_quoted = true;
            inQuotes = true;
            ++at;
        } else {
            // A quote inside a value that did not start with one is an ordinary character.
            const size_t next = m_line.find_first_of(m_stops, at + 1);
            // The search began after the current character, already known to be ordinary, so each
            // round takes at least one.
            const size_t stop = next == std::string::npos ? m_line.size() : next;
            field.m_text.append(m_line, at, stop - at);
            recordBytes += stop - at;
            at = stop;
        }
        if (recordBytes > kMaxRecordBytes)
            return Fail(m_recordLine, fields.size() - 1, kTooLong);
    }
}
