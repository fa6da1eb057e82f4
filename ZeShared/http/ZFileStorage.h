#pragma once
// Named documents kept as files in one folder on the device. A name is any
// string; each is stored under an escaped file name that never leaves the
// folder, so names may hold "/" or any other character.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSmartPtr.h"

class ZData;
class ZDate;
class ZString;

class ZFileStorage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFileStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFileStorage, ZObject>(this, name); }

  // An empty name, or no root folder.

  static ZSmartPtr<ZFileStorage> create();

  ZString* rootFolder() const { return m_rootFolder.get(); }
  // Keeps the path and makes the folder, with missing parents, when there
  // is none: the creation's result, else 0.
  int32_t setRootFolder(const ZString* path);

  // Letters and digits are copied; the relaxed form also copies space, "-",
  // "." and "_" (except in a name made only of dots). Every other UTF-16
  // unit becomes "%" and its value in lower-case hexadecimal. Null for an
  // empty or null name.
  static ZSmartPtr<ZString> escapedName(const ZString* name, bool strict);
  // The root folder joined with the escaped name; null for an empty name or
  // without a root folder.
  ZSmartPtr<ZString> pathForName(const ZString* name, bool strict) const;
  // The relaxed form's path when an item is there, else the strict form's
  // when one is there, else null.
  ZSmartPtr<ZString> existingPath(const ZString* name) const;

  // Null when the name is stored under neither form.
  ZSmartPtr<ZData> readData(const ZString* name) const;
  // Writes the document under the relaxed form, replacing what was stored
  // under either form only once every byte is written: the write's result.
  // A failed write leaves the document as it was.
  int32_t writeData(const ZData* data, const ZString* name);
  // 0 when nothing is stored under the name.
  int32_t removeItem(const ZString* name);
  ZSmartPtr<ZDate> modificationDate(const ZString* name) const;

 private:
  ZFileStorage() = default;

  ZSmartPtr<ZString> m_rootFolder;
};
