#include "platform/Metal/SMCommandStore.h"

#include <utility>

namespace {

// A frame or two of passes: the main pass and a few off-screen ones.
constexpr size_t kKeptDrawLists = 8;
// 16 MiB of uniform chunks: thousands of draws' uniforms.
constexpr size_t kKeptUniformChunks = 256;

// Whether the store's reference is the chunk's only one. Taking and dropping
// one more reference makes the count's last release an acquire here too, so
// whoever let go of the chunk last read its bytes before its next user writes
// them.
bool onlyStoreHolds(MTLBuffer* chunk) {
  if (chunk->retainCount() != 1) return false;
  ZObject::retain(chunk);
  ZObject::release(chunk);
  return true;
}

}  // namespace

void SMCommandStore::takeLists(SMRenderPass& pass) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_lists.empty()) return;
  // First in, first out: a frame's passes come in the same order every
  // frame, so each takes the lists the same pass of an earlier frame grew.
  pass.draws = std::move(m_lists.front().draws);
  pass.changes = std::move(m_lists.front().changes);
  m_lists.erase(m_lists.begin());
}

ZSmartPtr<MTLBuffer> SMCommandStore::takeUniformChunk() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_chunks.size(); i-- > 0;) {
      // Anyone else holding the chunk may still read its bytes.
      if (!onlyStoreHolds(m_chunks[i].get())) continue;
      ZSmartPtr<MTLBuffer> chunk = std::move(m_chunks[i]);
      m_chunks[i] = std::move(m_chunks.back());
      m_chunks.pop_back();
      return chunk;
    }
  }
  return MTLBuffer::create(kSMUniformChunkBytes);
}

void SMCommandStore::recycle(SMRenderPass&& pass) {
  // The references the changes hold go before the chunks are looked at
  // again.
  pass.changes.clear();
  pass.draws.clear();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_lists.size() < kKeptDrawLists && pass.draws.capacity() > 0)
    m_lists.push_back({std::move(pass.draws), std::move(pass.changes)});
  for (ZSmartPtr<MTLBuffer>& chunk : pass.uniformChunks) {
    if (m_chunks.size() >= kKeptUniformChunks) break;
    m_chunks.push_back(std::move(chunk));
  }
  pass.uniformChunks.clear();
}
