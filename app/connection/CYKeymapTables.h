#pragma once
// The key map's constant data: the record arrays its tables are built from,
// the keyboard layouts and the character-to-keysym pairs. The layouts and the
// pairs are generated (tools/keymap_layouts.py).

#include <cstddef>
#include <cstdint>

// One entry of a table: a key name (NUL-terminated UTF-8) and up to ten
// values. A value is a keysym; -1 ends one key combination and starts the
// next; 0 ends the record. An array of records ends with a null name.
struct CYKeymapRecord {
  const char* name;
  int32_t values[10];
};

inline constexpr int32_t kCYKeymapNextCombination = -1;
inline constexpr int32_t kCYKeymapEndOfRecord = 0;

struct CYKeymapLayoutRecords {
  const char* locale;
  const CYKeymapRecord* records;
};

inline constexpr size_t kCYKeymapLayoutCount = 35;
extern const CYKeymapLayoutRecords kCYKeymapLayouts[kCYKeymapLayoutCount];

// A keysym and the UTF-16 code unit it types, searched in this order.
struct CYKeysymCharacter {
  uint16_t keysym;
  uint16_t unit;
};

inline constexpr size_t kCYKeysymCharacterCount = 762;
extern const CYKeysymCharacter kCYKeysymCharacters[kCYKeysymCharacterCount];
