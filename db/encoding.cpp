#include "db/encoding.h"

#include <cerrno>
#include <iconv.h>

#include "db/utf8.h"

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The length of the valid UTF-8 sequence at the start of bytes, 0 when there is none.
size_t Utf8SequenceAt(const std::string& bytes, size_t at)
{
    for (size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length)
        if (dbIsValidUtf8(bytes.substr(at, length)))
            return length;
    return 0;
}

// Runs in through the converter, appending to out. On a sequence it cannot take,
// stops with consumed telling how far it got; true when all of in went through.
bool Convert(iconv_t converter, const std::string& in, size_t from, std::string& out, size_t& consumed)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(in.data()) + from;
    size_t inputLeft = in.size() - from;
    char buffer[4096];
    for (;;) {
        char* output = buffer;
        size_t outputLeft = sizeof buffer;
        const size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        const int failure = errno;
        out.append(buffer, size_t(output - buffer));
        if (result == size_t(-1) && failure == E2BIG)
            continue;  // the buffer is full: on with the rest
        consumed = in.size() - inputLeft;
        if (result == size_t(-1))
            return false;
        // Whatever shift state the output is left in ends here.
        output = buffer;
        outputLeft = sizeof buffer;
        iconv(converter, nullptr, nullptr, &output, &outputLeft);
        out.append(buffer, size_t(output - buffer));
        return true;
    }
}

} // namespace

struct dbEncoding::Converters {
    iconv_t toUtf8 = kNoConverter;
    iconv_t fromUtf8 = kNoConverter;

    ~Converters()
    {
        if (toUtf8 != kNoConverter)
            iconv_close(toUtf8);
        if (fromUtf8 != kNoConverter)
            iconv_close(fromUtf8);
    }
};

bool dbEncoding::Find(const std::string& name, dbEncoding& encoding, std::string& error)
{
    encoding = dbEncoding();
    if (name.empty() || name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8")
        return true;
    std::shared_ptr<Converters> converters(new Converters);
    converters->toUtf8 = iconv_open("UTF-8", name.c_str());
    converters->fromUtf8 = iconv_open(name.c_str(), "UTF-8");
    if (converters->toUtf8 == kNoConverter || converters->fromUtf8 == kNoConverter) {
        error = "unknown text encoding: " + name;
        return false;
    }
    encoding.m_name = name;
    encoding.m_converters = converters;
    return true;
}

bool dbEncoding::ToUtf8(const std::string& stored, std::string& utf8) const
{
    if (!m_converters) {
        utf8 = stored;
        return dbIsValidUtf8(stored);
    }
    utf8.clear();
    bool valid = true;
    for (size_t at = 0; at < stored.size();) {
        size_t consumed = 0;
        if (Convert(m_converters->toUtf8, stored, at, utf8, consumed))
            break;
        // A byte the encoding does not read stays the byte it is.
        valid = false;
        utf8 += stored[consumed];
        at = consumed + 1;
    }
    return valid;
}

bool dbEncoding::FromUtf8(const std::string& utf8, std::string& stored, std::string& error) const
{
    if (!m_converters) {
        stored = utf8;
        return true;
    }
    stored.clear();
    for (size_t at = 0; at < utf8.size();) {
        size_t consumed = 0;
        if (Convert(m_converters->fromUtf8, utf8, at, stored, consumed))
            break;
        const size_t length = Utf8SequenceAt(utf8, consumed);
        if (length > 0) {
            error = "the character '" + utf8.substr(consumed, length) + "' cannot be written in " + m_name;
            return false;
        }
        stored += utf8[consumed];  // a byte that stands for itself
        at = consumed + 1;
    }
    return true;
}
