// The TXT record reader on arbitrary bytes: it never reads outside them,
// and every pair it keeps is a key and a value that held no "=".

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/discovery/ZNetScannerBonjour.h"
#include "foundation/ZStringUTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZSmartPtr<ZMutableDictionary> record = ZNetScannerBonjour::parseTXTRecord(data, size);
  if ((size <= 1) != !record) std::abort();
  if (!record) return 0;
  if (record->count() > size / 2) std::abort();
  const ZSmartPtr<ZArray> keys = record->allKeys();
  for (uint64_t index = 0; index < keys->count(); ++index) {
    const ZSmartPtr<ZString> key = keys->objectAtIndexAs<ZString>(index);
    const ZSmartPtr<ZString> value = record->stringForKey(key.get());
    if (!key || !value) std::abort();
    if (zUTF8(key.get()).find('=') != std::string::npos || zUTF8(value.get()).find('=') != std::string::npos)
      std::abort();
  }
  return 0;
}
