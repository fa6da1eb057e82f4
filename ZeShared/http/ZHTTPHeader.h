#pragma once
// The header fields of an HTTP request, response or parsed message.
//
// Names are stored as the caller spells them and compared exactly, so
// "Content-Type" and "content-type" are two entries; only valueForField
// ignores letter case, which is how received fields are read. Fields keep the
// order in which they were first set, and that is the order writers put them
// on the wire. A header is built on one thread and only read once handed on.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZHTTPHeader : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPHeader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPHeader, ZObject>(this, name); }

  // A header holding a copy of the given fields (in the dictionary's own
  // order), or an empty one for null.
  static ZSmartPtr<ZHTTPHeader> create(const ZDictionary* fields = nullptr);

  // A snapshot of the fields, name to value.
  ZSmartPtr<ZDictionary> fields() const;
  // The field names in the order they were first set.
  ZSmartPtr<ZArray> names() const;
  uint64_t count() const { return m_names->count(); }

  // Stores the value under exactly this name, replacing an entry of that name
  // in place.
  void setField(const ZString* name, const ZString* value);
  // A name already present gets ", " and the value appended to its value.
  void addField(const ZString* name, const ZString* value);
  // The value of the first field, in order, whose name equals this one
  // ignoring case; null when there is none.
  ZSmartPtr<ZString> valueForField(const ZString* name) const;
  ZSmartPtr<ZString> valueForField(const char* name) const;

  // The value stored under exactly "Content-Type", or null.
  ZSmartPtr<ZString> contentType() const;
  void setContentType(const ZString* value);
  // The value under exactly "Content-Length" as a decimal integer (blanks
  // around and one sign allowed); -1 when absent or not an integer.
  int64_t contentLength() const;
  void setContentLength(int64_t length);

  // Whether the values of a field must never appear in a description or a
  // log: those whose name says they carry a credential, holding "token",
  // "key", "secret", "auth", "password", "cookie" or "session" in any case.
  static bool isSecretField(const ZString* name);

  // The fields in order, one "name: value" line each, with the values of
  // secret fields replaced by "***".
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> mutableCopy() const override;

 private:
  ZHTTPHeader();

  ZSmartPtr<ZMutableDictionary> m_fields;
  ZSmartPtr<ZMutableArray> m_names;
};
