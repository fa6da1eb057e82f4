#pragma once
// Keys from passwords: PBKDF2 (RFC 8018) with HMAC-SHA256.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZMutableData;

// keyLength bytes derived from the password and salt (a null data counts as
// empty) in that many iterations; null when the derivation fails or a length
// is beyond what it takes.
ZSmartPtr<ZMutableData> pbkdf2HmacSha256(const ZData* password, const ZData* salt, int32_t iterations,
                                         uint64_t keyLength);
