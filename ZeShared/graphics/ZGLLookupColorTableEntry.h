#pragma once
// One change of the renderers holder's pick-colour table: the key (the
// ZNumber of a pick colour) maps to the node that owns it, or, with value 0,
// leaves the table.

#include <cstdint>

#include "foundation/ZObject.h"

class ZGLLookupColorTableEntry final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLLookupColorTableEntry";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLLookupColorTableEntry, ZObject>(this, name); }

  static ZSmartPtr<ZGLLookupColorTableEntry> create(ZObject* key, uint64_t value) {
    return ZSmartPtr<ZGLLookupColorTableEntry>(new ZGLLookupColorTableEntry(key, value));
  }

  ZObject* key() const { return m_key.get(); }
  // The owning node's address, not retained; 0 removes the key.
  uint64_t value() const { return m_value; }

 private:
  ZGLLookupColorTableEntry(ZObject* key, uint64_t value) : m_key(key), m_value(value) {}

  const ZSmartPtr<ZObject> m_key;
  const uint64_t m_value;
};
