#pragma once
// UTF-8 and UTF-16 conversion shared by strings, the formatter and the text
// streams.

#include <cstddef>
#include <cstdint>

// Length of the UTF-8 sequence a lead byte starts (1 to 6), or 0 when the byte
// cannot start one (a continuation byte, 0xFE, 0xFF).
int zUTF8SequenceLength(uint8_t lead);

// Decodes `count` bytes of UTF-8 into UTF-16 units (room for `count` units is
// enough). Fails at the first truncated, overlong or ill-formed sequence, a
// surrogate code point, a value above U+10FFFF or a five- or six-byte form.
// `unitCount` receives the units written (up to the failure).
bool zUTF8ToUTF16(char16_t* units, const uint8_t* bytes, size_t count, size_t* unitCount);

// Encodes UTF-16 units as UTF-8 (room for 3 bytes a unit is enough). Stops with
// false at a lone surrogate, or at the first non-ASCII unit when
// `allowNonASCII` is false. The counts are returned in every case.
bool zUTF16ToUTF8(uint8_t* bytes, const char16_t* units, size_t count, size_t* unitsConsumed, size_t* bytesWritten,
                  bool allowNonASCII);

// Writes one code point in the UTF-8 forms of one to six bytes; returns the
// byte count, 0 for values above 0x7FFFFFFF.
int zUTF8EncodeCodePoint(uint32_t codePoint, uint8_t* out);
