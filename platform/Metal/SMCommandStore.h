#pragma once
// Memory a queue's command buffers record into, handed back once a buffer has
// run, so that steady frames record their passes without allocating: draw
// lists keep their room, and the bytes of setVertexBytes / setFragmentBytes
// go into shared uniform chunks instead of a buffer of their own per call.
//
// A chunk is handed out again only when the store holds its last reference,
// so bytes someone kept a binding to never change under them. Any thread may
// use a store; each call takes its lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/ZObject.h"
#include "platform/Metal/SMCommands.h"

// The size of a uniform chunk; a whole uniform block always fits in one.
inline constexpr int64_t kSMUniformChunkBytes = 64 * 1024;
static_assert(kSMUniformChunkBytes >= kSMUniformBlockBytes);

class SMCommandStore : public ZObject {
 public:
  static constexpr char kClassName[] = "SMCommandStore";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SMCommandStore, ZObject>(this, name); }

  // Gives the pass empty lists of draws and changes, with the room of a
  // pass's that ran before when there is one.
  void takeLists(SMRenderPass& pass);
  // A chunk of kSMUniformChunkBytes no one else holds; null when memory is
  // short.
  ZSmartPtr<MTLBuffer> takeUniformChunk();
  // Takes back what a pass that has run recorded into: its draws and the
  // references its changes hold are let go of at once, their lists and the
  // pass's chunks kept for later passes (up to a bound, so one huge frame
  // does not pin its memory for good).
  void recycle(SMRenderPass&& pass);

 private:
  std::mutex m_mutex;
  struct Lists {
    std::vector<SMDraw> draws;
    std::vector<SMStateChange> changes;
  };
  std::vector<Lists> m_lists;
  std::vector<ZSmartPtr<MTLBuffer>> m_chunks;
};
