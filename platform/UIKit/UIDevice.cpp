#include "platform/UIKit/UIDevice.h"

#include <cstdio>
#include <mutex>

#include "foundation/ZRandom.h"
#include "foundation/ZUserDefaults.h"

namespace {

ZSmartPtr<ZString> utf8(const std::string& text) { return ZString::createWithUTF8String(text.c_str()); }

ZSmartPtr<ZString> randomUUID() {
  uint8_t b[16] = {};
  if (zRandomBytes(b, sizeof b) != 0) {
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(zRandom());
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return ZString::createWithUTF8String(text);
}

}  // namespace

UIDevice* UIDevice::currentDevice() {
  static UIDevice* const device = ZSmartPtr<UIDevice>(new UIDevice).detach();
  return device;
}

ZSmartPtr<ZString> UIDevice::model() const { return utf8(UIHostSettings::current().model); }

ZSmartPtr<ZString> UIDevice::systemVersion() const { return utf8(UIHostSettings::current().systemVersion); }

ZSmartPtr<ZString> UIDevice::identifierForVendor() const {
  const UIHostSettings settings = UIHostSettings::current();
  if (!settings.identifierForVendor.empty()) return utf8(settings.identifierForVendor);
  if (ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared()) {
    ZSmartPtr<ZString> key = ZString::createWithUTF8String(kIdentifierForVendorKey);
    ZSmartPtr<ZObject> stored;
    if (defaults->addObjectIfAbsent(randomUUID().get(), key.get(), &stored) == 0 && stored &&
        stored->castTo(ZString::kClassName))
      return ZSmartPtr<ZString>(static_cast<ZString*>(stored->castTo(ZString::kClassName)));
  }
  static std::once_flag once;
  static ZString* fallback = nullptr;
  std::call_once(once, [] { fallback = randomUUID().detach(); });
  return ZSmartPtr<ZString>(fallback);
}
