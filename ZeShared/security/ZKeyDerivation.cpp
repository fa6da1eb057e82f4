#include "security/ZKeyDerivation.h"

#include <openssl/evp.h>

#include <climits>

#include "foundation/ZData.h"

ZSmartPtr<ZMutableData> pbkdf2HmacSha256(const ZData* password, const ZData* salt, int32_t iterations,
                                         uint64_t keyLength) {
  const uint64_t passwordLength = password ? password->length() : 0;
  const uint64_t saltLength = salt ? salt->length() : 0;
  if (passwordLength > INT_MAX || saltLength > INT_MAX || keyLength > INT_MAX) return nullptr;
  ZSmartPtr<ZMutableData> key = ZMutableData::createWithLength(keyLength);
  if (!key) return nullptr;
  // OpenSSL reads no bytes through a pointer whose length is 0, but wants a
  // non-null one.
  static const uint8_t kNothing = 0;
  const auto* passwordBytes =
      passwordLength ? reinterpret_cast<const char*>(password->bytes()) : reinterpret_cast<const char*>(&kNothing);
  const uint8_t* saltBytes = saltLength ? salt->bytes() : &kNothing;
  if (PKCS5_PBKDF2_HMAC(passwordBytes, static_cast<int>(passwordLength), saltBytes, static_cast<int>(saltLength),
                        iterations, EVP_sha256(), static_cast<int>(keyLength), key->mutableBytes()) != 1)
    return nullptr;
  return key;
}
