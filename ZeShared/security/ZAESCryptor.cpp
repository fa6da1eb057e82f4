#include "security/ZAESCryptor.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "security/ZSecurityResults.h"

namespace {

// The bytes of the data through one operation into a new data of the same
// length; null when the operation fails.
template <class Operation>
ZSmartPtr<ZMutableData> transformed(const ZData* data, Operation operation) {
  if (!data) return nullptr;
  ZSmartPtr<ZMutableData> output = ZMutableData::createWithLength(data->length());
  if (!output) return nullptr;
  if (data->length() > 0 && operation(data->bytes(), data->length(), output->mutableBytes()) != kZCryptorSuccess)
    return nullptr;
  return output;
}

}  // namespace

ZSmartPtr<ZAESCryptorECB> ZAESCryptorECB::create(const void* key, uint32_t keyBits) {
  ZSmartPtr<ZAESCryptorECB> cryptor = ZClassFactory::shared()->createInstanceOf<ZAESCryptorECB>();
  if (cryptor) cryptor->setUp(key, keyBits);
  return cryptor;
}

ZSmartPtr<ZMutableData> ZAESCryptorECB::encryptData(const ZData* data) {
  return transformed(data,
                     [this](const void* in, uint64_t length, void* out) { return encryptBytes(in, length, out); });
}

ZSmartPtr<ZMutableData> ZAESCryptorECB::decryptData(const ZData* data) {
  return transformed(data,
                     [this](const void* in, uint64_t length, void* out) { return decryptBytes(in, length, out); });
}

ZSmartPtr<ZAESCryptorCBC> ZAESCryptorCBC::create(const void* key, uint32_t keyBits, const void* vector) {
  ZSmartPtr<ZAESCryptorCBC> cryptor = ZClassFactory::shared()->createInstanceOf<ZAESCryptorCBC>();
  if (cryptor) cryptor->setUp(key, keyBits, vector);
  return cryptor;
}

ZSmartPtr<ZMutableData> ZAESCryptorCBC::encryptData(const ZData* data) {
  return transformed(data,
                     [this](const void* in, uint64_t length, void* out) { return encryptBytes(in, length, out); });
}

ZSmartPtr<ZMutableData> ZAESCryptorCBC::decryptData(const ZData* data) {
  return transformed(data,
                     [this](const void* in, uint64_t length, void* out) { return decryptBytes(in, length, out); });
}
