#include "platform/Metal/SMCommandStore.h"

#include <atomic>
#include <utility>

namespace {

// A frame or two of passes: the main pass and a few off-screen ones.
constexpr size_t kKeptDrawLists = 8;
// 16 MiB of uniform chunks: thousands of draws' uniforms.
constexpr size_t kKeptUniformChunks = 256;

}  // namespace

std::vector<SMDrawCommand> SMCommandStore::takeDrawList() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_drawLists.empty()) return {};
  // First in, first out: a frame's passes come in the same order every
  // frame, so each takes the list the same pass of an earlier frame grew.
  std::vector<SMDrawCommand> list = std::move(m_drawLists.front());
  m_drawLists.erase(m_drawLists.begin());
  return list;
}

ZSmartPtr<MTLBuffer> SMCommandStore::takeUniformChunk() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_chunks.size(); i-- > 0;) {
      // Anyone else holding the chunk may still read its bytes.
      if (m_chunks[i]->retainCount() != 1) continue;
      // Pairs with the release of the last other reference, so its reads of
      // the bytes come before the writes of the chunk's next user.
      std::atomic_thread_fence(std::memory_order_acquire);
      ZSmartPtr<MTLBuffer> chunk = std::move(m_chunks[i]);
      m_chunks[i] = std::move(m_chunks.back());
      m_chunks.pop_back();
      return chunk;
    }
  }
  return MTLBuffer::create(kSMUniformChunkBytes);
}

void SMCommandStore::recycle(SMRenderPass&& pass) {
  // The references the draws hold go before the chunks are looked at again.
  pass.draws.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_drawLists.size() < kKeptDrawLists && pass.draws.capacity() > 0) m_drawLists.push_back(std::move(pass.draws));
  for (ZSmartPtr<MTLBuffer>& chunk : pass.uniformChunks) {
    if (m_chunks.size() >= kKeptUniformChunks) break;
    m_chunks.push_back(std::move(chunk));
  }
  pass.uniformChunks.clear();
}
