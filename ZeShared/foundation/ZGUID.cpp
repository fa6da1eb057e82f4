#include "foundation/ZGUID.h"

#include <cstring>

#include "foundation/ZRandom.h"
#include "foundation/ZString.h"

namespace {

// Bytes in text order: the three little-endian groups read as numbers, then
// the last eight bytes as they lie.
constexpr char kTextFormat[] = "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X";
constexpr char kBracedFormat[] = "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}";

ZSmartPtr<ZString> format(const char* text, const uint8_t* b) {
  return ZString::createWithCFormat(text, b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11],
                                    b[12], b[13], b[14], b[15]);
}

}  // namespace

ZSmartPtr<ZGUID> ZGUID::create() {
  ZSmartPtr<ZGUID> guid(new ZGUID());
  if (zRandomBytes(guid->m_bytes, sizeof guid->m_bytes) != 0) {
    for (int word = 0; word < 4; ++word) {
      const uint32_t value = static_cast<uint32_t>(zRandom());
      std::memcpy(guid->m_bytes + word * 4, &value, 4);
    }
  }
  return guid;
}

ZSmartPtr<ZGUID> ZGUID::createWithBytes(uint64_t first, uint64_t second) {
  ZSmartPtr<ZGUID> guid(new ZGUID());
  std::memcpy(guid->m_bytes, &first, 8);
  std::memcpy(guid->m_bytes + 8, &second, 8);
  return guid;
}

bool ZGUID::isEqual(const ZObject* other) const {
  const ZGUID* guid = zCastBorrowed<ZGUID>(other);
  return guid && std::memcmp(m_bytes, guid->m_bytes, sizeof m_bytes) == 0;
}

uint64_t ZGUID::hash() const {
  uint32_t words[4];
  std::memcpy(words, m_bytes, sizeof words);
  return words[0] ^ words[1] ^ words[2] ^ words[3];
}

ZSmartPtr<ZString> ZGUID::description() const { return format(kBracedFormat, m_bytes); }

ZSmartPtr<ZString> ZGUID::string() const { return format(kTextFormat, m_bytes); }

ZSmartPtr<ZObject> ZGUID::copy() const {
  ZSmartPtr<ZGUID> guid(new ZGUID());
  std::memcpy(guid->m_bytes, m_bytes, sizeof m_bytes);
  return guid;
}
