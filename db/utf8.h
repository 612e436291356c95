// UTF-8 sequences, read byte by byte as the program reads stored text.
#pragma once

#include <cstddef>
#include <string>

// The length of the valid UTF-8 sequence at p (of left bytes), with its code point in
// code; 0 when no valid sequence starts there.
size_t dbUtf8Sequence(const unsigned char* p, size_t left, unsigned long& code);

// True when the bytes are valid UTF-8.
bool dbIsValidUtf8(const std::string& bytes);
