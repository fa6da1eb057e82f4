#pragma once
// Styled text as the 2D text drawing takes it: a plain string and its runs,
// each run a range of the string with a dictionary of attributes. Never
// changes once created.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZEnumerator.h"
#include "foundation/ZObject.h"
#include "foundation/ZRange.h"
#include "foundation/ZString.h"
#include "foundation/ZTRawArray.h"

class ZAttributedStringEnumerator;

class ZAttributedString : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAttributedString";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAttributedString, ZObject>(this, name); }

  // Run i has attributes i. Null without a string, when the counts differ or
  // when an attribute entry is no dictionary. The attributes are copied.
  static ZSmartPtr<ZAttributedString> create(const ZString* string, const ZRange* runs, uint64_t runCount,
                                             const ZArray* attributes);

  ZSmartPtr<ZString> string() const { return m_string; }
  // The runs in order, from the first.
  ZSmartPtr<ZAttributedStringEnumerator> attributeEnumerator() const;

 private:
  friend class ZAttributedStringEnumerator;

  ZAttributedString() = default;
  ~ZAttributedString() override;

  ZSmartPtr<ZString> m_string;
  ZTRawArray<ZRange> m_runs;
  ZSmartPtr<ZArray> m_attributes;
};

class ZAttributedStringEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZAttributedStringEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAttributedStringEnumerator, ZEnumerator>(this, name); }

  // The next run's attribute dictionary; null past the last run.
  ZSmartPtr<ZObject> nextObject() override;
  // The same, with the run's range copied to the out argument when there is a
  // next run.
  ZSmartPtr<ZDictionary> nextObject(ZRange* range);

 private:
  friend class ZAttributedString;

  explicit ZAttributedStringEnumerator(const ZAttributedString* text);
  ~ZAttributedStringEnumerator() override;

  // The text is held so its runs outlive the enumerator, whoever lets the
  // text go first.
  ZSmartPtr<const ZAttributedString> m_text;
  ZSmartPtr<ZArray> m_attributes;
  uint64_t m_index = 0;
};
