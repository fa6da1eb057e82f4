#pragma once
// The SHA family hasher for SHA-1, SHA-224 and SHA-256 (FIPS 180-4). One
// hasher serves many messages in turn: finish hands back the digest without
// starting over, and reset begins the next message.
//
// A hasher asked for any other size has no algorithm: update answers -1 and
// finish null. Used by one thread at a time.

#include <cstdint>

#include "foundation/ZObject.h"
#include "security/ZDigest.h"

class ZData;
class ZMutableData;

class ZSHA : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSHA";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSHA, ZObject>(this, name); }

  // 160, 224 or 256 bits.
  static ZSmartPtr<ZSHA> create(uint32_t bits);
  static ZSmartPtr<ZSHA> createSHA1() { return create(160); }
  static ZSmartPtr<ZSHA> createSHA256() { return create(256); }

  uint32_t bits() const { return m_bits; }
  // Starts a new message.
  void reset();
  // 0, or -1 without an algorithm or for null bytes with a length.
  int32_t update(const void* bytes, uint64_t length);
  int32_t updateWithData(const ZData* data);
  // The digest of the message so far in the hasher's own result buffer (20,
  // 28 or 32 bytes), which the next finish overwrites: a caller that keeps a
  // digest across it copies it first. The message stays open; updates after
  // finish extend it until reset. Null without an algorithm.
  ZSmartPtr<ZMutableData> finish();

 private:
  explicit ZSHA(uint32_t bits);

  const uint32_t m_bits;
  ZDigestContext m_context;
  ZSmartPtr<ZMutableData> m_result;
};

// One-shot digest of the bytes; null for a size other than 160, 224 or 256.
ZSmartPtr<ZMutableData> shaDigest(uint32_t bits, const void* bytes, uint64_t length);
ZSmartPtr<ZMutableData> sha1DigestOfData(const ZData* data);
