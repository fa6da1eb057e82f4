#pragma once
// The object form of a failure: a result code and, optionally, a dictionary of
// further information, among it the text to show a user.

#include <cstdint>

#include "foundation/ZObject.h"

class ZDictionary;
class ZString;

// The info key of the human-readable text: a string whose text is the name
// of this constant. Made when the program starts and kept until it ends.
extern ZString* const kZErrorHumanReadableTag;

class ZError : public ZObject {
 public:
  static constexpr char kClassName[] = "ZError";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZError, ZObject>(this, name); }

  // The info is retained; it may be null.
  static ZSmartPtr<ZError> create(int32_t code, const ZDictionary* info);
  // Code -1, with the text as the info's only entry under kZErrorHumanReadableTag.
  static ZSmartPtr<ZError> createWithText(ZString* text);

  int32_t code() const { return m_code; }

  // The info's string under kZErrorHumanReadableTag; the description when
  // there is no info or no string there.
  virtual ZSmartPtr<ZString> humanReadableText() const;

  // "<ZError: " code, the info's description when there is one, ">".
  ZSmartPtr<ZString> description() const override;

 protected:
  ZError(int32_t code, const ZDictionary* info);

 private:
  int32_t m_code;
  ZSmartPtr<const ZDictionary> m_info;
};
