#pragma once
// The Metal vertex layout of one model layout: the vertex descriptor that
// pipeline states are built with, and where each vertex-buffer layout starts
// in the model's vertex buffer. Shared by every model with an equal layout
// (the state manager's vertexStateForLayout); compared by identity.
//
// Attribute k of layout l is attribute index 11·l + k; layout 0 is read from
// buffer index 0 and layout l ≥ 1 from buffer index l + 1, because index 1
// carries the uniform block.

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLDescriptors.h"

class ZGLModelSettingsProxy;

inline constexpr int64_t kZGLMetalMaxVertexLayouts = 3;

class ZGLMetalVertexState : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMetalVertexState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalVertexState, ZObject>(this, name); }

  // A layout count above kZGLMetalMaxVertexLayouts describes only the first
  // kZGLMetalMaxVertexLayouts layouts, and attributes past the descriptor's
  // last index are left out.
  static ZSmartPtr<ZGLMetalVertexState> create(const ZGLModelSettingsProxy* proxy);

  const MTLVertexDescriptor& descriptor() const { return m_descriptor; }
  int64_t layoutCount() const { return m_layoutCount; }
  // Byte offset of the layout within the vertex buffer; 0 for a layout the
  // state does not have.
  int64_t layoutOffset(int64_t layout) const;
  // The buffer index a layout is bound at.
  static int64_t bufferIndexOfLayout(int64_t layout) { return layout == 0 ? 0 : layout + 1; }

 private:
  ZGLMetalVertexState() = default;

  MTLVertexDescriptor m_descriptor;
  int64_t m_layoutOffsets[kZGLMetalMaxVertexLayouts] = {};
  int64_t m_layoutCount = 0;
};
