#pragma once
// Byte buffers: ZData is immutable, ZMutableData grows in power-of-two blocks.
// Every byte payload of the system travels in them.
//
// An immutable data may be read from several threads at once; a mutable data
// shared between threads is guarded by its owner. The bytes pointer of a
// mutable data is valid only until its next change of length.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZRange.h"

class ZMutableString;
class ZString;

// Options of ZData::rangeOfBytes; no other bit has an effect.
using ZDataSearchOptions = uint32_t;
// Matches only at the start of the range or, failing that, at its end.
inline constexpr ZDataSearchOptions kZDataSearchAnchored = 2;

class ZData : public ZObject {
 public:
  static constexpr char kClassName[] = "ZData";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZData, ZObject>(this, name); }

  // A copy of the bytes; a null pointer or length 0 gives an empty data (bytes
  // null, length 0).
  static ZSmartPtr<ZData> createWithBytes(const void* bytes, uint64_t length);
  // Over the caller's bytes. With freeWhenDone the data owns them and frees
  // them with zFree; otherwise it borrows them, never frees them, and the
  // caller keeps them alive and unchanged for the data's whole life. A null
  // pointer or length 0 gives an empty data (an owned block is freed at once).
  static ZSmartPtr<ZData> createWithBytesNoCopy(void* bytes, uint64_t length, bool freeWhenDone);
  // The whole file, read in pieces until its end, so it serves files whose
  // size is not known in advance (pipes, files under /proc); null when the
  // file cannot be opened or a read fails.
  static ZSmartPtr<ZData> createWithContentsOfFile(const ZString* path);

  // The bytes themselves, not a copy; null for an empty immutable data.
  virtual const uint8_t* bytes() const { return m_bytes; }
  // Copies the smaller of length and the data's length from the start; a null
  // destination does nothing.
  virtual void getBytes(void* destination, uint64_t length) const;
  // A copy of the range; null when the range does not lie inside the data.
  virtual ZSmartPtr<ZData> subdataWithRange(uint64_t location, uint64_t length) const;
  virtual uint64_t length() const { return m_length; }

  // Equal to any data, mutable or not, with the same bytes.
  bool isEqual(const ZObject* other) const override;
  // The length XORed with up to the first sixteen whole little-endian 64-bit
  // words; 0 for a data without bytes.
  uint64_t hash() const override;
  // "<ZData: 3 bytes>": the length only. Descriptions go to logs and debug
  // output, and data often holds secrets (keys, passwords, tokens).
  ZSmartPtr<ZString> description() const override;
  // A new ZData holding a copy of the bytes.
  ZSmartPtr<ZObject> copy() const override;
  // A new ZMutableData holding a copy of the bytes.
  ZSmartPtr<ZObject> mutableCopy() const override;

  // The first occurrence of the needle inside the range, as offsets from the
  // start of the data; location ZRange::kNotFound when there is none, when the
  // range does not lie inside the data, or when data is null. An empty needle
  // matches at the range's location with length 0. With kZDataSearchAnchored
  // only the start of the range, then its end, is tried.
  static ZRange rangeOfBytes(const ZData* data, const void* needle, uint64_t needleLength, ZDataSearchOptions options,
                             ZRange range);
  // The same over the whole data.
  static ZRange rangeOfBytes(const ZData* data, const void* needle, uint64_t needleLength, ZDataSearchOptions options);
  // The same with another data's bytes as the needle; a null needle is never found.
  static ZRange rangeOfData(const ZData* data, const ZData* needle, ZDataSearchOptions options, ZRange range);

  // Two lowercase hexadecimal digits per byte, without separators; an empty
  // or null data gives an empty string.
  static ZSmartPtr<ZMutableString> hexString(const ZData* data);

 protected:
  ZData() = default;
  ~ZData() override;

  // Borrowed bytes belong to someone else and are never freed here.
  bool m_borrowed = false;
  uint8_t* m_bytes = nullptr;
  uint64_t m_length = 0;
};

// Always owns its bytes. Operations that can fail return 0, or -5 for a range
// outside the data or a null source, -4 for a length beyond what a block can
// hold, -1 when the block cannot be allocated; a failed operation changes
// nothing.
class ZMutableData : public ZData {
 public:
  static constexpr char kClassName[] = "ZMutableData";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableData, ZData>(this, name); }

  // The longest length a data may have: block sizes are powers of two that are
  // doubled while they grow, and that must stay inside 64 bits.
  static constexpr uint64_t kMaximumLength = uint64_t{1} << 62;

  // Empty, nothing allocated.
  static ZSmartPtr<ZMutableData> create();
  // A copy of the bytes; a null pointer or length 0 gives an empty data.
  static ZSmartPtr<ZMutableData> createWithBytes(const void* bytes, uint64_t length);
  // Empty, with a block of that size that is never shrunk to that size or
  // below; null when the block cannot be allocated.
  static ZSmartPtr<ZMutableData> createWithCapacity(uint64_t capacity);
  // That many zero bytes; null when the length cannot be allocated.
  static ZSmartPtr<ZMutableData> createWithLength(uint64_t length);

  uint8_t* mutableBytes() { return m_bytes; }
  // The size of the allocated block; 0 while nothing is allocated.
  uint64_t capacity() const { return m_capacity; }

  // Grows or shrinks the block by the growth rule. Bytes that become part of
  // the data are not cleared.
  int32_t setLength(uint64_t length);
  // Appends a copy of the bytes, which may lie inside this data's own block.
  // Length 0 does nothing.
  int32_t appendBytes(const void* bytes, uint64_t length);
  // Null or an empty other does nothing; the data itself may be appended.
  int32_t appendData(const ZData* other);
  // Replaces the range with the source bytes, moving the tail. A null source
  // with a non-zero source length leaves that many bytes at the location as
  // they happen to be, for the caller to fill in.
  int32_t replaceBytesInRange(uint64_t location, uint64_t length, const void* source, uint64_t sourceLength);
  int32_t deleteBytesInRange(uint64_t location, uint64_t length) {
    return replaceBytesInRange(location, length, nullptr, 0);
  }

 private:
  ZMutableData() = default;

  // Whether the bytes overlap this data's block, which a reallocation or a
  // move of the tail would pull away from under them.
  bool overlapsBlock(const void* bytes, uint64_t length) const;

  uint64_t m_capacity = 0;
  // The block is never shrunk to this size or below.
  uint64_t m_minimumCapacity = 0;
};
