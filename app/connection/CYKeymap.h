#pragma once
// The key map: turns key names ("enter", "copy", "modifier_shift", "F5",
// "XK_KP_Enter") and typed characters ("a", "@", "é") into the X11 keysyms to
// press on the remote keyboard, for the remote keyboard's layout (a locale
// such as "en-US") and kind (PC or Mac).
//
// An entry is either one key combination, a ZArray of ZNumber keysyms pressed
// in order and released in reverse, or a ZArray of such combinations typed one
// after another.
//
// The map is built completely by its constructor and only read afterwards, so
// lookups take no lock.

#include <cstdint>

#include "app/connection/CYKeymapTables.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

// Keyboard kinds, as the connection reports the remote keyboard.
inline constexpr int32_t kCYKeyboardKindMac = 0;
inline constexpr int32_t kCYKeyboardKindPC = 1;

class CYKeymap : public ZObject {
 public:
  static constexpr char kClassName[] = "CYKeymap";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYKeymap, ZObject>(this, name); }

  // The first implementation registered under "CYKeymap", or null.
  static ZSmartPtr<CYKeymap> create();

  // Builds the layouts and the common, PC and Mac tables.
  CYKeymap();

  // A table from a record array: each name that is valid, non-empty UTF-8
  // maps to its entry; a later record replaces an earlier one of the same name.
  static ZSmartPtr<ZMutableDictionary> buildLayoutTable(const CYKeymapRecord* records);

  // The entry of the PC table (kind 1) or the Mac table (kind 0) when it has
  // the name, else of the common table, else null. Borrowed from the map.
  ZArray* keysForName(const ZString* name, int32_t keyboardKind) const;
  // The named key or command, then the layout's entry (the layout name may use
  // "-" or "_"; null for none), then "en_US", then a single character's own
  // keysym; null when none of them has it.
  ZSmartPtr<ZArray> keySequenceForName(const ZString* name, const ZString* layoutName, int32_t keyboardKind) const;
  // The entries of the text's characters (one UTF-16 code unit each) in order,
  // characters without one skipped; null when no character has one.
  ZSmartPtr<ZMutableArray> keySequencesForNames(const ZString* text, const ZString* layoutName,
                                                int32_t keyboardKind) const;

  // Locale name (ZString) to layout table.
  const ZDictionary* layouts() const { return m_layouts.get(); }

 protected:
  ~CYKeymap() override = default;

 private:
  ZArray* layoutEntry(const ZString* layout, const ZString* name) const;

  ZSmartPtr<ZMutableDictionary> m_layouts;
  ZSmartPtr<ZMutableDictionary> m_commonTable;
  ZSmartPtr<ZMutableDictionary> m_pcTable;
  ZSmartPtr<ZMutableDictionary> m_macTable;
};

// The keysym of an Android key code. A key code of 0 stands for the key of the
// Linux scan code instead. Returns 0 and writes the keysym, or -1.
int androidKeyToKeysym(int32_t keyCode, int32_t scanCode, uint16_t* keysym);

// The character Shift gives with the key of a US keyboard that types the
// character. Returns 0 and writes it (when the output is not null), or -1.
int shiftedCharacterUS(char16_t character, char16_t* shifted);

// The keysym of a UTF-16 code unit: Latin-1 and ASCII printable characters
// are their own; others come from the keysym table, the lowest keysym first.
// Returns 0 and writes it, or -1.
int unicodeToKeysym(char16_t unit, uint16_t* keysym);
