#pragma once
// Writing binary property lists ("bplist00") from a tree of ZDictionary,
// ZArray, ZSet, ZString, ZNumber, ZDate, ZData and nulls (ZNull).
//
// Equal strings, numbers, dates and data are stored once, so the keys that
// every record of a list repeats cost one object. A number shares its object
// only with a number of the same kind and bits: signed and unsigned, float
// and double, 0.0 and -0.0 stay apart, and a round trip gives back every
// value as it was. A container met again through another path is the same
// object, written once; equal containers that are different objects are
// written each on their own. Sizes of references and offsets are the
// smallest the counts allow.
//
// The writer refuses trees that the reader would refuse (ZPropertyList.h): a
// container that contains itself, or nesting deeper than
// ZPropertyList::kMaximumNesting.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/ZObject.h"

class ZMutableData;

class ZPropertyListWriter : public ZObject {
 public:
  static constexpr char kClassName[] = "ZPropertyListWriter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZPropertyListWriter, ZObject>(this, name); }

  // A new data holding the complete property list of the object, or null when
  // writing failed. A null object is written as the null object.
  static ZSmartPtr<ZMutableData> dataWithObject(const ZObject* object);
  // Appends the property list of the object to the data; its offsets count
  // from the first byte appended. Returns 0, a code of ZMutableData,
  // kZResultFail for an object of a class the format has no encoding for, or
  // kZResultInvalidArguments for a tree with a cycle or nested too deeply; a
  // failed call leaves the data as it was.
  static int32_t writeToData(const ZObject* object, ZMutableData* data);

 private:
  enum class Kind : uint8_t;
  struct Entry;

  // Values share an object when they are equal in the sense given above.
  struct ValueHash {
    size_t operator()(const ZObject* value) const { return static_cast<size_t>(value->hash()); }
  };
  struct SameValue {
    bool operator()(const ZObject* a, const ZObject* b) const;
  };

  explicit ZPropertyListWriter(ZMutableData* data);
  ~ZPropertyListWriter() override;

  int32_t write(const ZObject* object);
  // Gives the object its index, or finds the one it already has, and
  // collects its children depth first. `depth` counts the containers above
  // the object; `nesting` receives the containers on the longest path down
  // from it, itself included.
  int32_t collect(const ZObject* object, uint32_t depth, uint64_t* index, uint32_t* nesting);
  int32_t collectChildren(uint64_t index, uint32_t depth, uint32_t* nesting);
  int32_t writeObject(const Entry& entry, uint32_t referenceSize);

  // Room for `count` more bytes at the end of what is written; null (with
  // m_result set) when the data cannot grow.
  uint8_t* reserve(uint64_t count);
  void appendBytes(const void* bytes, uint64_t count);
  void appendUnsigned(uint64_t value, uint32_t size);
  void appendMarker(uint8_t type, uint64_t count);
  void appendInteger(int64_t value);

  ZMutableData* m_data;
  // Where this property list starts in the data, and where it ends so far.
  uint64_t m_start;
  uint64_t m_end;
  // The first failure of a write into the data.
  int32_t m_result = 0;

  // The objects in index order, the child indexes of the containers (each
  // container's in one run), and the offsets of the objects once written.
  std::vector<Entry> m_entries;
  std::vector<uint64_t> m_references;
  std::vector<uint64_t> m_offsets;
  std::unordered_map<const ZObject*, uint64_t, ValueHash, SameValue> m_valueIndexes;
  std::unordered_map<const ZObject*, uint64_t> m_objectIndexes;
};
