#pragma once
// One combination of the render state a draw needs as Metal objects: program,
// vertex layout, blending, depth and stencil settings and the target's
// formats. The state manager keeps one as its key, always describing the
// current state, and a cache of built entries: a draw whose state matches an
// entry reuses its render pipeline and depth-stencil states.
//
// The key's hash is held in groups (blending, depth and stencil, target
// codes, and the identities of vertex state and program), so a change of one
// group rehashes only that group.

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLRenderPipelineState.h"

class ZGLMetalProgram;
class ZGLMetalStateManager;
class ZGLMetalVertexState;

// The groups of the key, as the state manager's pending pipeline flags name
// them.
inline constexpr uint32_t kZGLMetalPipelineDepthStencil = 0x1;
inline constexpr uint32_t kZGLMetalPipelineVertexState = 0x2;
inline constexpr uint32_t kZGLMetalPipelineBlending = 0x8;
inline constexpr uint32_t kZGLMetalPipelineProgram = 0x10;
inline constexpr uint32_t kZGLMetalPipelineTargetCodes = 0x20;
inline constexpr uint32_t kZGLMetalPipelineAll = 0x3b;

// The engine's code of a target without that attachment.
inline constexpr int32_t kZGLMetalNoAttachment = 9;
// The code of a present depth or stencil attachment.
inline constexpr int32_t kZGLMetalDepthStencilAttachment = 7;
// The code of the drawable (BGRA8Unorm).
inline constexpr int32_t kZGLMetalDrawableColorCode = 2;

// An entry unused for more frames than this is dropped from the cache.
inline constexpr int64_t kZGLMetalPipelineMaxAge = 4;

class ZGLMetalPipelineState : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMetalPipelineState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalPipelineState, ZObject>(this, name); }

  // Blending mode 0 off, 1 source alpha over, 2 premultiplied alpha, 3
  // replace, 4 the four factor codes (1 One, 2 SourceAlpha, 3
  // OneMinusSourceAlpha, 4 DestinationAlpha, 5 OneMinusDestinationAlpha, any
  // other Zero).
  struct Blending {
    int32_t mode = 0;
    int32_t sourceColor = 0;
    int32_t sourceAlpha = 0;
    int32_t destinationColor = 0;
    int32_t destinationAlpha = 0;
    friend bool operator==(const Blending&, const Blending&) = default;
  };
  // Only the depth test and depth write reach a Metal object; the stencil
  // values tell keys apart.
  struct DepthStencil {
    int32_t depthTest = 0;
    int32_t depthWrite = 1;
    int32_t depthFunction = 0;
    int32_t stencilFunction = 0;
    int32_t stencilReference = 0;
    int32_t stencilReadMask = 0;
    int32_t stencilWriteMask = 0;
    int32_t stencilFailOperation = 0;
    int32_t depthFailOperation = 0;
    int32_t passOperation = 0;
    friend bool operator==(const DepthStencil&, const DepthStencil&) = default;
  };
  // The render-target codes of colour, depth and stencil.
  struct TargetCodes {
    int32_t color = kZGLMetalNoAttachment;
    int32_t depth = kZGLMetalNoAttachment;
    int32_t stencil = kZGLMetalNoAttachment;
    friend bool operator==(const TargetCodes&, const TargetCodes&) = default;
  };

  // A fresh key: every value 0 except depth write on and the three codes 9,
  // with its hash computed.
  static ZSmartPtr<ZGLMetalPipelineState> createKey();
  // A cache entry: a copy of the key (age 0) with its render pipeline and
  // depth-stencil states built on the manager's device. When the pipeline
  // cannot be made, a stand-in that draws nothing is built from the default
  // library's "dummy_vertex"; when even that fails the entry has no pipeline
  // state. Failures are logged, and the entry is cached all the same, so
  // each distinct key reports once.
  static ZSmartPtr<ZGLMetalPipelineState> create(const ZGLMetalPipelineState* key, ZGLMetalStateManager* manager);

  // Equal keys: the same vertex state and program objects, and equal
  // blending, depth-stencil and target values (with their group hashes).
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override { return m_keyHash; }
  // Recomputes the groups the flags name, then the combined hashes.
  void updateHash(uint32_t pipelineFlags);

  int64_t age() const { return m_age; }
  // Never below 0.
  void addAge(int64_t delta);
  bool isStale() const { return m_age > kZGLMetalPipelineMaxAge; }

  MTLRenderPipelineState* renderPipelineState() const { return m_renderPipelineState.get(); }
  MTLDepthStencilState* depthStencilState() const { return m_depthStencilState.get(); }

  // The key's values; a change takes effect in the hash at the next
  // updateHash with the group's flag.
  ZGLMetalVertexState* vertexState() const { return m_vertexState.get(); }
  void setVertexState(ZGLMetalVertexState* state);
  ZGLMetalProgram* program() const { return m_program.get(); }
  void setProgram(ZGLMetalProgram* program);
  Blending& blending() { return m_blending; }
  const Blending& blending() const { return m_blending; }
  DepthStencil& depthStencil() { return m_depthStencil; }
  const DepthStencil& depthStencil() const { return m_depthStencil; }
  TargetCodes& targetCodes() { return m_targetCodes; }
  const TargetCodes& targetCodes() const { return m_targetCodes; }

 private:
  ZGLMetalPipelineState() = default;
  void copyKey(const ZGLMetalPipelineState& key);
  void build(ZGLMetalStateManager* manager);

  int64_t m_age = 0;
  ZSmartPtr<MTLRenderPipelineState> m_renderPipelineState;
  ZSmartPtr<MTLDepthStencilState> m_depthStencilState;
  ZSmartPtr<ZGLMetalVertexState> m_vertexState;
  uint64_t m_vertexStateHash = 0;
  uint64_t m_vertexBlendingHash = 0;
  Blending m_blending;
  uint64_t m_blendingHash = 0;
  uint64_t m_upperHash = 0;
  DepthStencil m_depthStencil;
  uint64_t m_depthStencilHash = 0;
  uint64_t m_depthProgramHash = 0;
  ZSmartPtr<ZGLMetalProgram> m_program;
  uint64_t m_programHash = 0;
  uint64_t m_keyHash = 0;
  TargetCodes m_targetCodes;
  uint64_t m_targetCodesHash = 0;
};
