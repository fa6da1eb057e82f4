#include "security/DiffieHellman64.h"

#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "security/ZSecureWipe.h"

namespace {

uint64_t reduced(uint64_t value, uint64_t modulus) { return modulus ? value % modulus : value; }

}  // namespace

int32_t DiffieHellman64::generatePublicValue(uint64_t* publicValue) {
  uint64_t drawn = 0;
  if (zRandomBytes(&drawn, sizeof drawn) != 0) return kZResultFail;
  m_privateValue = m_limit ? drawn % m_limit : drawn;
  zWipeValue(drawn);
  m_publicValue = diffieHellmanPower(m_generator, m_privateValue, m_modulus);
  if (publicValue) *publicValue = m_publicValue;
  return 0;
}

uint64_t DiffieHellman64::computeSharedKey(uint64_t peerValue) {
  m_sharedKey = diffieHellmanPower(peerValue, m_privateValue, m_modulus);
  return m_sharedKey;
}

void DiffieHellman64::wipe() {
  for (uint64_t* value : {&m_generator, &m_modulus, &m_privateValue, &m_publicValue, &m_sharedKey}) zWipeValue(*value);
}

uint64_t diffieHellmanPower(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  for (int bit = 0; bit < 64; ++bit) {
    result = reduced(result * result, modulus);
    if (exponent & (uint64_t{1} << 63)) result = reduced(result * base, modulus);
    exponent <<= 1;
  }
  return result;
}

int int64ToBytesBE(uint64_t value, uint8_t bytes[8]) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  return 1;
}

uint64_t bytesToInt64BE(const uint8_t bytes[8]) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}
