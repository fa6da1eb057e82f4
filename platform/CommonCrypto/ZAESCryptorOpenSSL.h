#pragma once
// The AES cryptors over OpenSSL's EVP interface: one cipher context per
// direction, padding off, chaining kept by the contexts between calls.

#include <openssl/types.h>

#include <cstdint>

#include "security/ZAESCryptor.h"
#include "security/ZSecurityResults.h"

template <class T>
class ZClassRegistration;

// One direction of one cryptor. A context that could not be set up keeps the
// status of that failure and answers it to every run.
class ZAESCipherContext {
 public:
  ZAESCipherContext();
  ~ZAESCipherContext();
  ZAESCipherContext(const ZAESCipherContext&) = delete;
  ZAESCipherContext& operator=(const ZAESCipherContext&) = delete;

  // ECB without a vector; CBC with a 16-byte vector, zeros when null.
  void start(bool chained, bool encrypt, const void* key, uint32_t keyBits, const void* vector);
  // CBC: back to the vector (zeros when null) with the same key.
  void restart(const void* vector);
  int32_t run(const void* input, uint64_t length, void* output);

 private:
  EVP_CIPHER_CTX* m_context = nullptr;
  int32_t m_status = kZCryptorParamError;
};

class ZAESCryptorECB_OpenSSL : public ZAESCryptorECB {
 public:
  static constexpr char kClassName[] = "ZAESCryptorECB_OpenSSL";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAESCryptorECB_OpenSSL, ZAESCryptorECB>(this, name); }

  int32_t encryptBytes(const void* input, uint64_t length, void* output) override;
  int32_t decryptBytes(const void* input, uint64_t length, void* output) override;

 protected:
  void setUp(const void* key, uint32_t keyBits) override;

 private:
  friend class ZClassRegistration<ZAESCryptorECB_OpenSSL>;
  ZAESCryptorECB_OpenSSL() = default;

  ZAESCipherContext m_encryptor;
  ZAESCipherContext m_decryptor;
};

class ZAESCryptorCBC_OpenSSL : public ZAESCryptorCBC {
 public:
  static constexpr char kClassName[] = "ZAESCryptorCBC_OpenSSL";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAESCryptorCBC_OpenSSL, ZAESCryptorCBC>(this, name); }

  int32_t encryptBytes(const void* input, uint64_t length, void* output) override;
  int32_t decryptBytes(const void* input, uint64_t length, void* output) override;
  void resetIV(const void* vector) override;

 protected:
  void setUp(const void* key, uint32_t keyBits, const void* vector) override;

 private:
  friend class ZClassRegistration<ZAESCryptorCBC_OpenSSL>;
  ZAESCryptorCBC_OpenSSL() = default;

  ZAESCipherContext m_encryptor;
  ZAESCipherContext m_decryptor;
};
