#include "app/serverlist/CYItemFileName.h"

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace cy_item_files {

bool isSafeItemUID(const ZString* uid) {
  if (!uid || uid->length() == 0) return false;
  const char16_t* units = uid->characters();
  const int64_t count = uid->length();
  if (units[0] == u'.') return false;
  size_t bytes = 0;
  for (int64_t index = 0; index < count; ++index) {
    const char16_t unit = units[index];
    if (unit < 0x20 || unit == 0x7f || unit == u'/' || unit == u'\\') return false;
    // Surrogate halves count two bytes each: a pair is four in UTF-8.
    bytes += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 2 : 3;
    if (bytes > kMaxUIDBytes) return false;
  }
  return true;
}

bool isSafeMachineID(const ZString* machineID) {
  if (!machineID || machineID->length() == 0 || machineID->length() > static_cast<int64_t>(kMaxMachineIDLength))
    return false;
  const char16_t* units = machineID->characters();
  if (units[0] == u'.') return false;
  for (int64_t index = 0; index < machineID->length(); ++index) {
    const char16_t unit = units[index];
    const bool allowed = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                         (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'-';
    if (!allowed) return false;
  }
  return true;
}

ZSmartPtr<ZString> fileNameForUID(const ZString* uid, const char* extension) {
  if (!isSafeItemUID(uid)) return nullptr;
  return uid->stringByAppendingString(zString(std::string(".") + extension).get());
}

ZSmartPtr<ZString> uidFromFileName(const ZString* name) {
  if (!name) return nullptr;
  ZSmartPtr<ZString> last = name->lastPathComponent();
  const char16_t* units = last->characters();
  int64_t dot = last->length() - 1;
  while (dot >= 0 && units[dot] != u'.') --dot;
  if (dot <= 0) return nullptr;
  int64_t blank = dot - 1;
  while (blank >= 0 && units[blank] != u' ') --blank;
  return last->substringWithRange(blank + 1, dot - blank - 1);
}

bool hasExtension(const ZString* name, const char* extension) {
  return name && zIsText(name->pathExtension().get(), extension);
}

bool namesItem(const ZString* name, const ZString* uid, const char* extension) {
  if (!uid || !hasExtension(name, extension)) return false;
  ZSmartPtr<ZString> named = uidFromFileName(name);
  return named && named->isEqual(uid);
}

}  // namespace cy_item_files
