#include "app/discovery/ZNetScannerBonjour.h"

#include <cstring>
#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

void* ZNetScannerBonjour::castTo(ZClassName name) {
  // kBonjourClassName is how the union and the lists recognise Bonjour; it
  // is this class's own name.
  if (name == kBonjourClassName) return this;
  return zCastChain<ZNetScannerBonjour, ZNetScanner>(this, name);
}

ZNetScannerBonjour::ZNetScannerBonjour()
    : m_serviceTypes(ZArray::createWithObjects(zString("_rfb._tcp"), zString("_ssh._tcp"))) {}

ZSmartPtr<ZNetScannerBonjour> ZNetScannerBonjour::create() {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, kClassName);
  ZSmartPtr<ZNetScannerBonjour> first;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZNetScannerBonjour> scanner = registry->createInstanceOf<ZNetScannerBonjour>(index);
    if (!scanner) continue;
    if (scanner->isAvailable()) return scanner;
    if (!first) first = scanner;
  }
  return first;
}

int32_t ZNetScannerBonjour::setServiceTypes(const ZArray* types) {
  stop();
  m_serviceTypes = types ? ZArray::createWithArray(types) : ZArray::create();
  return m_serviceTypes->count() == 0 ? -1 : 0;
}

int32_t ZNetScannerBonjour::serviceTypeCode(const ZString* type) {
  struct Code {
    std::string_view type;
    int32_t code;
  };
  static constexpr Code kCodes[] = {
      {"_rfb._tcp", 0},         {"_ssh._tcp", 1},  {"_net-assistant._udp", 3},
      {"_calyraagent._tcp", 5}, {"_vela._tcp", 6}, {"_vela._udp", 7},
  };
  std::string text = zUTF8(type);
  if (!text.empty() && text.back() == '.') text.pop_back();
  for (const Code& entry : kCodes) {
    if (text == entry.type) return entry.code;
  }
  return kUnknownType;
}

ZSmartPtr<ZMutableDictionary> ZNetScannerBonjour::parseTXTRecord(const uint8_t* bytes, uint64_t length) {
  if (!bytes || length <= 1) return nullptr;
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  uint64_t at = 0;
  while (at < length) {
    const uint64_t entryLength = bytes[at++];
    if (entryLength > length - at) break;
    const std::string_view entry(reinterpret_cast<const char*>(bytes + at), entryLength);
    at += entryLength;
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos || entry.find('=', equals + 1) != std::string_view::npos) continue;
    // The entry must be text as a whole before it is split.
    if (!zString(entry)) continue;
    ZSmartPtr<ZString> key = zString(entry.substr(0, equals));
    ZSmartPtr<ZString> value = zString(entry.substr(equals + 1));
    if (key && value) record->setObjectForKey(value.get(), key.get());
  }
  return record;
}

void ZNetScannerBonjour::reportServers(ZArray* servers) { m_updatedCallback.fire(this, servers); }
