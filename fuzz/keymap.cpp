// The key map on names, layouts and text it was never built for: key names
// and layout names come from stored records and their shortcuts (synced from
// other devices), text from the local clipboard and the keyboard. Besides
// running clean under the sanitizers: every answer is a key combination (an
// array of keysym numbers) or an array of combinations, and the code tables
// answer for every value.
//
// Input: byte 0 picks the keyboard kind (modulo 3: Mac, PC, another); byte
// 1 the layout name's length, then the layout name; byte 2 after it the key
// name's length, then the key name; the rest is text to type. Names and
// text are UTF-8, and need not be valid.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/connection/CYKeyCodeTables.h"
#include "app/connection/CYKeymap.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isCombination(const ZArray* keys) {
  if (!keys) return false;
  for (uint64_t i = 0; i < keys->count(); ++i)
    if (!zCastBorrowed<ZNumber>(keys->objectAtIndexNoRetain(i))) return false;
  return true;
}

// One combination, or a list of combinations typed one after another.
void checkEntry(const ZArray* entry) {
  check(entry != nullptr);
  if (isCombination(entry)) return;
  for (uint64_t i = 0; i < entry->count(); ++i)
    check(isCombination(zCastBorrowed<ZArray>(entry->objectAtIndexNoRetain(i))));
}

// Takes a length byte and that many bytes; what is left when the input runs
// short.
std::string takeField(const uint8_t*& data, size_t& size) {
  if (size == 0) return {};
  const size_t length = std::min<size_t>(data[0], size - 1);
  std::string field(reinterpret_cast<const char*>(data) + 1, length);
  data += 1 + length;
  size -= 1 + length;
  return field;
}

ZSmartPtr<ZString> textOf(const std::string& bytes) {
  return ZString::createWithBytes(bytes.data(), bytes.size(), kZStringEncodingUTF8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Built once, as every session's is, and only read afterwards.
  static const ZSmartPtr<CYKeymap> keymap(new CYKeymap());
  const int32_t kind = data[0] % 3;
  ++data;
  --size;
  const ZSmartPtr<ZString> layout = textOf(takeField(data, size));
  const ZSmartPtr<ZString> name = textOf(takeField(data, size));
  const ZSmartPtr<ZString> text = textOf(std::string(reinterpret_cast<const char*>(data), size));

  if (ZArray* keys = keymap->keysForName(name.get(), kind)) checkEntry(keys);
  if (ZSmartPtr<ZArray> keys = keymap->keySequenceForName(name.get(), layout.get(), kind)) checkEntry(keys.get());
  if (ZSmartPtr<ZMutableArray> sequences = keymap->keySequencesForNames(text.get(), layout.get(), kind)) {
    for (uint64_t i = 0; i < sequences->count(); ++i)
      checkEntry(zCastBorrowed<ZArray>(sequences->objectAtIndexNoRetain(i)));
  }
  // The code tables, on the text's code units and the bytes as numbers.
  for (int64_t i = 0; text && i < text->length(); ++i) {
    const char16_t unit = text->characterAtIndex(i);
    uint16_t keysym = 0;
    char16_t shifted = 0;
    unicodeToKeysym(unit, &keysym);
    shiftedCharacterUS(unit, &shifted);
    uint16_t code = 0;
    keysymToMacKeyCode(unit, code);
    keysymToWindowsVirtualKey(unit, code);
    hidUsageToKeysym(unit, code);
    androidKeyToKeysym(unit, unit & 0xFF, &keysym);
  }
  return 0;
}
