#pragma once
// Conversion between UTF-16 text and the byte encodings strings are read from
// and written in.

#include <string>

#include "foundation/ZString.h"

// Decodes bytes into UTF-16; false when they are not valid in the encoding.
// Encoding 10 honours a byte-order mark and reads big-endian without one.
bool zDecodeBytes(const void* bytes, size_t length, ZStringEncoding encoding, std::u16string* text);

// Encodes UTF-16; false when some character has no form in the encoding.
// `byteOrderMark` puts a mark before encoding 10's text.
bool zEncodeText(const char16_t* units, size_t count, ZStringEncoding encoding, bool byteOrderMark, std::string* bytes);
