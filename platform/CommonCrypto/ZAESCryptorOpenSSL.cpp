#include "platform/CommonCrypto/ZAESCryptorOpenSSL.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

#include "foundation/ZClassFactory.h"
#include "security/ZSecurityResults.h"

namespace {

ZClassRegistration<ZAESCryptorECB_OpenSSL> s_ecbRegistration(ZAESCryptorECB::kClassName);
ZClassRegistration<ZAESCryptorCBC_OpenSSL> s_cbcRegistration(ZAESCryptorCBC::kClassName);

constexpr uint8_t kZeroVector[kZAESBlockSize] = {};

// Fetched once and kept for the life of the process, so making a cryptor never
// looks the algorithm up again; null for a key size AES does not have.
const EVP_CIPHER* cipherFor(bool chained, uint32_t keyBits) {
  static EVP_CIPHER* const ciphers[2][3] = {
      {EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr), EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
       EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)},
      {EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr),
       EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)},
  };
  switch (keyBits) {
    case 128: return ciphers[chained][0];
    case 192: return ciphers[chained][1];
    case 256: return ciphers[chained][2];
    default: return nullptr;
  }
}

// The largest whole number of blocks one EVP call takes (its length is an int).
constexpr uint64_t kLargestRun = (uint64_t{INT_MAX} / kZAESBlockSize) * kZAESBlockSize;

}  // namespace

ZAESCipherContext::ZAESCipherContext() : m_context(EVP_CIPHER_CTX_new()) {}

ZAESCipherContext::~ZAESCipherContext() { EVP_CIPHER_CTX_free(m_context); }

void ZAESCipherContext::start(bool chained, bool encrypt, const void* key, uint32_t keyBits, const void* vector) {
  const EVP_CIPHER* cipher = cipherFor(chained, keyBits);
  if (!m_context) {
    m_status = kZCryptorMemoryFailure;
  } else if (!key) {
    m_status = kZCryptorParamError;
  } else if (!cipher) {
    m_status = kZCryptorKeySizeError;
  } else {
    const auto* iv = chained ? static_cast<const uint8_t*>(vector ? vector : kZeroVector) : nullptr;
    const bool started =
        EVP_CipherInit_ex(m_context, cipher, nullptr, static_cast<const uint8_t*>(key), iv, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(m_context, 0) == 1;
    m_status = started ? kZCryptorSuccess : kZCryptorFailure;
  }
}

void ZAESCipherContext::restart(const void* vector) {
  if (m_status != kZCryptorSuccess) return;
  // Cipher and key stay; -1 keeps the direction.
  const auto* iv = static_cast<const uint8_t*>(vector ? vector : kZeroVector);
  if (EVP_CipherInit_ex(m_context, nullptr, nullptr, nullptr, iv, -1) != 1 ||
      EVP_CIPHER_CTX_set_padding(m_context, 0) != 1)
    m_status = kZCryptorFailure;
}

int32_t ZAESCipherContext::run(const void* input, uint64_t length, void* output) {
  if (m_status != kZCryptorSuccess) return m_status;
  if (length % kZAESBlockSize != 0) return kZCryptorAlignmentError;
  if (length == 0) return kZCryptorSuccess;
  if (!input) return kZCryptorParamError;
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output ? output : const_cast<void*>(input));
  while (length > 0) {
    const int chunk = static_cast<int>(std::min(length, kLargestRun));
    int written = 0;
    // Refused only for buffers that overlap other than exactly.
    if (EVP_CipherUpdate(m_context, out, &written, in, chunk) != 1) return kZCryptorParamError;
    if (written != chunk) return kZCryptorFailure;
    in += chunk;
    out += chunk;
    length -= static_cast<uint64_t>(chunk);
  }
  return kZCryptorSuccess;
}

void ZAESCryptorECB_OpenSSL::setUp(const void* key, uint32_t keyBits) {
  m_encryptor.start(false, true, key, keyBits, nullptr);
  m_decryptor.start(false, false, key, keyBits, nullptr);
}

int32_t ZAESCryptorECB_OpenSSL::encryptBytes(const void* input, uint64_t length, void* output) {
  return m_encryptor.run(input, length, output);
}

int32_t ZAESCryptorECB_OpenSSL::decryptBytes(const void* input, uint64_t length, void* output) {
  return m_decryptor.run(input, length, output);
}

void ZAESCryptorCBC_OpenSSL::setUp(const void* key, uint32_t keyBits, const void* vector) {
  m_encryptor.start(true, true, key, keyBits, vector);
  m_decryptor.start(true, false, key, keyBits, vector);
}

int32_t ZAESCryptorCBC_OpenSSL::encryptBytes(const void* input, uint64_t length, void* output) {
  return m_encryptor.run(input, length, output);
}

int32_t ZAESCryptorCBC_OpenSSL::decryptBytes(const void* input, uint64_t length, void* output) {
  return m_decryptor.run(input, length, output);
}

void ZAESCryptorCBC_OpenSSL::resetIV(const void* vector) {
  m_encryptor.restart(vector);
  m_decryptor.restart(vector);
}
