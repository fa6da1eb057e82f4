#pragma once
// Conversion between UTF-16 text and the byte encodings strings are read from
// and written in. ASCII, UTF-8 and UTF-16 are converted here; UTF-32,
// Windows-1251 and MacRoman through ICU converters that stop at the first
// byte or character they cannot convert.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ZString.h"

// The encoding a number stands for: one of the listed encodings, else MacRoman.
ZStringEncoding zCanonicalEncoding(ZStringEncoding encoding);

// Decodes bytes into UTF-16; false when they are not valid in the encoding.
// Encoding 10 honours a byte-order mark and reads big-endian without one; an
// odd trailing byte of UTF-16 is ignored.
bool zDecodeBytes(const void* bytes, size_t length, ZStringEncoding encoding, std::u16string* text);

// The most bytes `count` units can take in the encoding, mark included.
size_t zEncodedLengthBound(size_t count, ZStringEncoding encoding, bool byteOrderMark);

// Encodes UTF-16 into `out`, which has room for zEncodedLengthBound bytes;
// the number of bytes written, or -1 when some character has no form in the
// encoding. `byteOrderMark` puts a big-endian mark before encoding 10's text.
int64_t zEncodeText(const char16_t* units, size_t count, ZStringEncoding encoding, bool byteOrderMark, uint8_t* out);
