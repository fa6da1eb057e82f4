#pragma once
// MD5 (RFC 1321): raw digests for the VNC and VELA logons, lower-case text for
// HTTP Digest authentication. Kept for those peers only; nothing new should
// rely on it.

#include <cstdint>

#include "foundation/ZObject.h"

class ZMutableString;
class ZString;

inline constexpr uint64_t kZMD5DigestLength = 16;

// Writes the 16-byte digest of the bytes into out. Null bytes with length 0
// are the empty message.
void md5Digest(const void* bytes, uint64_t length, uint8_t out[kZMD5DigestLength]);

// The digest of the text's UTF-8 bytes as 32 hexadecimal digits, upper-case
// when asked; null for a null text or one without a UTF-8 form.
ZSmartPtr<ZMutableString> md5HexString(const ZString* text, bool uppercase);
