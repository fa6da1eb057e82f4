#include "app/settings/CYGatewaySettings.h"

#include <cstring>

#include "foundation/ZGUID.h"
#include "foundation/ZResultCodes.h"
#include "security/ZSHA.h"

ZSmartPtr<ZMutableDictionary> CYGatewaySettings::exportUnderNeutralKeys(std::span<const CYNeutralKey> keys) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  for (const CYNeutralKey& key : keys) {
    values->setObjectForKey(objectForKey(ZString::createWithUTF8String(key.recordKey).get()),
                            ZString::createWithUTF8String(key.neutralKey));
  }
  return values;
}

int32_t CYGatewaySettings::importFromNeutralKeys(const ZDictionary* values, std::span<const CYNeutralKey> keys) {
  if (!values) return kZResultFail;
  for (const CYNeutralKey& key : keys) {
    ZSmartPtr<ZObject> value = values->objectForKey(ZString::createWithUTF8String(key.neutralKey).get());
    setObjectForKey(value.get(), ZString::createWithUTF8String(key.recordKey).get());
  }
  return 0;
}

void CYGatewaySettings::hashText(ZSHA* sha, const ZString* text) {
  if (!text) return;
  if (ZSmartPtr<ZData> bytes = text->dataUsingEncoding(kZStringEncodingUTF8)) sha->updateWithData(bytes.get());
}

void CYGatewaySettings::hashNumber(ZSHA* sha, const ZNumber* number) {
  if (!number) return;
  uint64_t value = number->unsignedLongLongValue();
  uint8_t bytes[8];
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(value);
    value >>= 8;
  }
  sha->update(bytes, sizeof bytes);
}

ZSmartPtr<ZString> CYGatewaySettings::guidTextOfDigest(const ZData* digest) {
  uint64_t halves[2] = {};
  if (!digest || digest->length() < sizeof halves) return nullptr;
  std::memcpy(halves, digest->bytes(), sizeof halves);
  return ZGUID::createWithBytes(halves[0], halves[1])->string();
}
