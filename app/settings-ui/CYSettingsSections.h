#pragma once
// The settings editor's form as sections of rows, before any cell is made:
// the model's item list (buildItems) cut at its "sectionHeader" items into
// sections with their header titles and footers, and the ways a row (a bare
// key or an item dictionary) answers its key and type.
//
// Building, for each item in order:
//   - a "sectionHeader" closes the open section and opens one titled by its
//     "value" (the empty title when it has none); a section is kept only
//     when it got rows, together with its title and footer, so titles and
//     footers always pair with the sections they were given for;
//   - a "hint" becomes the open section's footer (a later one replaces it);
//   - a "selectInPlace" becomes one "selectInPlaceItem" row per value, each
//     with the item's "id", the value and its friendly text when given;
//   - anything else is a row: a bare key, a dictionary of another type, or
//     one without a string "type".
// Rows before the first header form a first section without a title.
//
// Every control that reports back carries its row's tag: section x 1000 +
// row + 1, so a section holds at most 1000 rows. Main thread only.

#include <cstdint>

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNull.h"
#include "foundation/ZString.h"

class CYSettingsSections {
 public:
  static constexpr int64_t kRowsPerSection = 1000;

  // Rebuilds every section from a fresh item list of the model.
  void build(CYSettingsModel* model, const ZString* kind, const ZDictionary* options);

  // The item list of the last build.
  ZArray* items() const { return m_model.get(); }
  uint64_t sectionCount() const { return m_sections->count(); }
  // 0 for a section out of range.
  uint64_t rowCount(uint64_t section) const;
  // The row (a ZString key or a ZDictionary item), null out of range.
  ZObject* rowAt(uint64_t section, uint64_t row) const;
  // The header title; null when the section has none (or is out of range).
  ZSmartPtr<ZString> titleAt(uint64_t section) const;
  // The footer; null when the section has none.
  ZSmartPtr<ZString> footerAt(uint64_t section) const;

  // The tag of the control of a row, and back; decoding a tag below 1 gives
  // false and leaves the outputs alone.
  static int64_t encodeTag(int64_t section, int64_t row) { return section * kRowsPerSection + row + 1; }
  static bool decodeTag(int64_t tag, int64_t* row, int64_t* section);

  // The label of a key or value id, the id itself when the table has none;
  // null for null.
  static ZSmartPtr<ZString> translateKey(const ZString* key);
  // The key a row edits: the bare key, or the item's "id" (null without).
  static ZSmartPtr<ZString> keyID(ZObject* row);
  // The row's type: for a bare key the "type" of the model's description of
  // it, for an item its "type"; null when there is none.
  static ZSmartPtr<ZString> keyType(CYSettingsModel* model, ZObject* row);

 private:
  ZSmartPtr<ZArray> m_model;
  ZSmartPtr<ZMutableArray> m_sections = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> m_sectionTitles = ZMutableArray::create();
  // A ZString, or the shared ZNull for none.
  ZSmartPtr<ZMutableArray> m_sectionFooters = ZMutableArray::create();
};
