// The binary property-list reader on arbitrary bytes. Besides running clean
// under the sanitizers, whatever it accepts must survive a round trip: the
// writer takes every tree the reader makes, the reader takes every list the
// writer makes, and the tree read back equals the first one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZSet.h"

namespace {

// Whether isEqual can judge the round trip within `budget` visits: NaN never
// equals itself, and a date, held as seconds since 1970, may lose low bits on
// the way to and from seconds since 2001. Shared subtrees count once per
// path, so the budget also keeps isEqual's own walk short.
bool comparable(const ZObject* object, int* budget) {
  if (--*budget < 0) return false;
  if (const auto* number = zCastBorrowed<ZNumber>(object)) return !std::isnan(number->doubleValue());
  if (zCastBorrowed<ZDate>(object)) return false;
  if (const auto* array = zCastBorrowed<ZArray>(object)) {
    for (uint64_t i = 0; i < array->count(); ++i)
      if (!comparable(array->objectAtIndexNoRetain(i), budget)) return false;
    return true;
  }
  if (const auto* set = zCastBorrowed<ZSet>(object)) {
    ZSetIterator elements(set);
    while (ZSmartPtr<ZObject> element = elements.next())
      if (!comparable(element.get(), budget)) return false;
    return true;
  }
  if (const auto* dictionary = zCastBorrowed<ZDictionary>(object)) {
    for (bool keys : {true, false}) {
      ZDictionaryIterator entries(dictionary, keys);
      while (ZSmartPtr<ZObject> entry = entries.next())
        if (!comparable(entry.get(), budget)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader reports every refusal on standard output; thousands of lines a
  // second would only slow the run down.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  int32_t result = 0;
  ZSmartPtr<ZObject> tree = ZPropertyList::readBinary(input, size, &result);
  if (result != 0) {
    if (tree || result > 0) std::abort();
    return 0;
  }
  ZSmartPtr<ZMutableData> written = ZPropertyListWriter::dataWithObject(tree.get());
  if (!written) std::abort();
  ZSmartPtr<ZObject> again = ZPropertyList::readBinaryData(written.get(), &result);
  if (result != 0) std::abort();
  int budget = 4096;
  if (comparable(tree.get(), &budget) && !ZObject::isEqualObjects(tree.get(), again.get())) std::abort();
  return 0;
}
