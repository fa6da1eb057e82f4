#pragma once
// Hexadecimal test vectors in and out of byte buffers.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZData.h"

namespace crypto_test {

inline std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline std::string toHex(const uint8_t* bytes, uint64_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint64_t i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

// "(null)" for a null data, so a missing result reads plainly in a failure.
inline std::string toHex(const ZData* data) { return data ? toHex(data->bytes(), data->length()) : "(null)"; }

inline ZSmartPtr<ZData> dataOf(const std::vector<uint8_t>& bytes) {
  return ZData::createWithBytes(bytes.data(), bytes.size());
}
inline ZSmartPtr<ZData> dataOf(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

// Bytes that look random but are the same in every run.
inline std::vector<uint8_t> patternBytes(size_t length, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = seed;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

}  // namespace crypto_test
