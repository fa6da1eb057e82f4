#pragma once
// The labels the settings screens show for ids: settings keys
// ("rdp.tsgHost"), choice values ("serverType.auto"), placeholder ids
// ("promptTSGPort") and validation message ids ("errorServerName"). One
// process-wide table, built on the first lookup from the English labels below,
// each passed through the application's translations (ZString::localized), so
// the language is the one in force when the table is built.
//
// An id the table does not hold is its own label, so finished texts pass
// through unchanged. The table also serves forms of other editions (kiosk,
// network scanners), so it holds ids this application never shows.

#include <span>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

// One row of the table: an id and its English label, which is also the key
// under which translations are looked up.
struct CYKeyLabel {
  const char* key;
  const char* label;
};

class CYKeyStrings : public ZObject {
 public:
  static constexpr char kClassName[] = "CYKeyStrings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYKeyStrings, ZObject>(this, name); }

  // The one table, made through the class registry on first use.
  static ZSmartPtr<CYKeyStrings> shared();
  // The label of the id from the shared table; what the settings editor asks.
  static ZSmartPtr<ZString> localizedNameForKey(const ZString* key);

  // Every row in table order. "name" is entered twice (computer form and
  // credential form) with the same label; the later row wins.
  static std::span<const CYKeyLabel> englishLabels();

  // The label stored for the id; the id itself when the table has none;
  // null for a null id.
  ZSmartPtr<ZString> labelForKey(const ZString* key) const;

 private:
  friend class ZClassRegistration<CYKeyStrings>;
  CYKeyStrings();

  // Rebuilds the table from the rows, translated now.
  void fillTable();

  // Never changed after construction, so readers on any thread need no lock.
  ZSmartPtr<ZMutableDictionary> m_labels = ZMutableDictionary::create();
};
