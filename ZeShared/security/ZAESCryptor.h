#pragma once
// AES without padding in CBC and ECB mode, each cryptor with its own
// encrypting and decrypting state made from one key. Inputs are whole 16-byte
// blocks; a CBC cryptor carries its chaining from one call to the next, in
// each direction apart, until resetIV.
//
// Cryptors come from the platform implementation registered under these
// names. Operations answer a status: 0, or one of the negative kZCryptor
// statuses of ZSecurityResults.h; a cryptor made with a key it cannot use
// answers that failure to every operation. Used by one thread at a time.

#include <cstdint>

#include "foundation/ZObject.h"
#include "security/ZSecurityResults.h"

class ZData;
class ZMutableData;

inline constexpr uint64_t kZAESBlockSize = 16;

class ZAESCryptorECB : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAESCryptorECB";
  void* castTo(ZClassName name) override { return zCastChain<ZAESCryptorECB, ZObject>(this, name); }

  // A key of keyBits / 8 bytes; null when no implementation is registered.
  static ZSmartPtr<ZAESCryptorECB> create(const void* key, uint32_t keyBits);

  // Length bytes from input to output; a null output works in place.
  virtual int32_t encryptBytes(const void* input, uint64_t length, void* output) = 0;
  virtual int32_t decryptBytes(const void* input, uint64_t length, void* output) = 0;
  // A new data of the input's length; null when the operation fails.
  ZSmartPtr<ZMutableData> encryptData(const ZData* data);
  ZSmartPtr<ZMutableData> decryptData(const ZData* data);

 protected:
  ZAESCryptorECB() = default;
  virtual void setUp(const void* key, uint32_t keyBits) = 0;
};

class ZAESCryptorCBC : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAESCryptorCBC";
  void* castTo(ZClassName name) override { return zCastChain<ZAESCryptorCBC, ZObject>(this, name); }

  // A key of keyBits / 8 bytes and a 16-byte initial vector, all zeros when
  // null; null when no implementation is registered.
  static ZSmartPtr<ZAESCryptorCBC> create(const void* key, uint32_t keyBits, const void* vector);

  virtual int32_t encryptBytes(const void* input, uint64_t length, void* output) = 0;
  virtual int32_t decryptBytes(const void* input, uint64_t length, void* output) = 0;
  ZSmartPtr<ZMutableData> encryptData(const ZData* data);
  ZSmartPtr<ZMutableData> decryptData(const ZData* data);
  // Restarts both directions at the 16-byte vector (all zeros when null).
  virtual void resetIV(const void* vector) = 0;

 protected:
  ZAESCryptorCBC() = default;
  virtual void setUp(const void* key, uint32_t keyBits, const void* vector) = 0;
};
