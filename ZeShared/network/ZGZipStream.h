#pragma once
// An output stream that deflates what is written to it, at level 9, into a
// destination stream, in one of the formats of ZZLibHelper.h. Compressed bytes
// go out in pieces of at most 128 bytes as zlib produces them.
//
// flush either finishes the compressed stream (the default: zlib then takes no
// more input, so a later write answers -130 and a later flush writes nothing)
// or, with setSyncFlush(true), pushes out everything so far with a sync flush,
// so the receiver can inflate it and more can follow.
//
// Writes and flushes keep their order even from several threads; the stream's
// mutex is released while the destination writes, so a cancel or a new
// destination is not held up by a slow one.

#include <cstdint>
#include <mutex>

#include "foundation/ZMutexInline.h"
#include "foundation/ZStream.h"
#include "network/ZZLibHelper.h"

class ZGZipStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "ZGZipStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGZipStream, ZOutputStream>(this, name); }

  // Without a destination, sync flush off.
  static ZSmartPtr<ZGZipStream> create(int32_t format);

  // 0. Without a destination, writes and flushes answer -120.
  int32_t setDestination(ZOutputStream* destination);
  // 0.
  int32_t setSyncFlush(bool syncFlush);

  // 0 when every byte was taken; -1 for a length of 0; a deflate failure or
  // the destination's failure; -3 after a cancel.
  int32_t write(const void* bytes, uint64_t length) override;
  // Cancels the destination as well, which ends a write in progress on it.
  void cancel() override;
  // 0 once everything deflated so far has gone to the destination; a deflate
  // failure or the destination's failure; -3 after a cancel.
  virtual int32_t flush();

 private:
  explicit ZGZipStream(int32_t format);
  ~ZGZipStream() override;

  // What one deflate step did: its result (the compressed stream's end
  // counts as success and sets ended) and how many bytes it sent on.
  struct Step {
    int32_t result = 0;
    uint32_t produced = 0;
    bool ended = false;
  };
  // One deflate step into a chunk of its own, then the chunk to the
  // destination with the mutex released; the destination's failure is the
  // step's result. Called with both locks held; the source and its length
  // may be null.
  Step deflateStep(std::unique_lock<ZMutexInline>& fields, ZOutputStream* destination, const uint8_t** source,
                   uint32_t* sourceLength, int32_t flushMode);
  // The destination to write to, or the failure that stops a write or flush.
  int32_t checkReady() const;

  // Held for a whole write or flush, so their compressed bytes stay in order.
  ZMutexInline m_order;
  int32_t m_format;
  ZSmartPtr<ZOutputStream> m_destination;
  ZSmartPtr<ZZLibHelper> m_helper;
  int32_t m_level = 9;
  bool m_syncFlush = false;
};
