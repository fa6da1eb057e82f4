#pragma once
// Keys as strings made once and shared by every record. A record reads and
// writes the same few dozen keys; making each key's string afresh (and
// hashing it again) for every record was most of the cost of loading a long
// list. The strings are immutable and their hashes are cached atomically, so
// any thread may use them.

#include "foundation/ZArray.h"
#include "foundation/ZSmartPtr.h"
#include "foundation/ZStringUTF8.h"

// The string of a key, made on first use.
template <const auto& kName>
const ZString* cySharedKey() {
  static const ZSmartPtr<ZString> key = zString(kName);
  return key.get();
}

// The strings of a table of keys, in the table's order, made on first use and
// never changed after.
template <const auto& kNames>
const ZArray* cySharedKeys() {
  static const ZSmartPtr<ZMutableArray> keys = [] {
    ZSmartPtr<ZMutableArray> made = ZMutableArray::create();
    for (const char* name : kNames) made->addObject(zString(name));
    return made;
  }();
  return keys.get();
}

// Appends the table's keys to a list a caller owns.
template <const auto& kNames>
void cyAppendSharedKeys(ZMutableArray* keys) {
  keys->addObjectsFromArray(cySharedKeys<kNames>());
}
