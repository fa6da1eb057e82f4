#include "security/ZMD5.h"

#include <cstring>

#include "foundation/ZAllocation.h"
#include "foundation/ZString.h"
#include "security/ZDigest.h"

void md5Digest(const void* bytes, uint64_t length, uint8_t out[kZMD5DigestLength]) {
  ZDigestContext context(ZDigestAlgorithm::kMD5);
  // The default provider always has MD5, so only an allocation can fail here,
  // and that leaves a zero digest rather than stale bytes.
  if (!context.update(bytes, length) || !context.finish(out)) std::memset(out, 0, kZMD5DigestLength);
}

ZSmartPtr<ZMutableString> md5HexString(const ZString* text, bool uppercase) {
  const char* utf8 = text ? text->utf8String() : nullptr;
  if (!utf8) return nullptr;
  uint8_t digest[kZMD5DigestLength];
  md5Digest(utf8, std::strlen(utf8), digest);
  char16_t digits[2 * kZMD5DigestLength];
  for (uint64_t i = 0; i < kZMD5DigestLength; ++i) zHexByteToUTF16(digest[i], digits + 2 * i, uppercase);
  ZSmartPtr<ZMutableString> result = ZMutableString::create();
  result->appendCharacters(digits, static_cast<int64_t>(2 * kZMD5DigestLength));
  return result;
}
