#include "metal/ZGLMetalVertexState.h"

#include <algorithm>

#include "metal/ZGLModelSettingsProxy.h"

namespace {

MTLVertexFormat formatOfSize(int32_t components) {
  switch (components) {
    case 2: return MTLVertexFormat::Float2;
    case 3: return MTLVertexFormat::Float3;
    case 4: return MTLVertexFormat::Float4;
    default: return MTLVertexFormat::Float;
  }
}

}  // namespace

ZSmartPtr<ZGLMetalVertexState> ZGLMetalVertexState::create(const ZGLModelSettingsProxy* proxy) {
  ZSmartPtr<ZGLMetalVertexState> state(new ZGLMetalVertexState());
  if (!proxy) return state;
  const ZGLModelSettings& settings = proxy->settings();
  state->m_layoutCount = std::min<int64_t>(settings.layoutCount, kZGLMetalMaxVertexLayouts);
  int64_t attribute = 0;
  for (int64_t layout = 0; layout < state->m_layoutCount; ++layout) {
    const int64_t bufferIndex = bufferIndexOfLayout(layout);
    int64_t offset = 0;
    // Every one of the eleven entries takes an attribute index, used or not,
    // so attribute k of any layout keeps its number within the layout.
    for (int32_t components : settings.attributeSizes) {
      if (components != 0) {
        if (attribute < kMTLMaxVertexAttributes) {
          MTLVertexAttributeDescriptor& described = state->m_descriptor.attributes[attribute];
          described.format = formatOfSize(components);
          described.offset = static_cast<uint64_t>(offset);
          described.bufferIndex = static_cast<uint64_t>(bufferIndex);
        }
        offset += 4 * static_cast<int64_t>(components);
      }
      ++attribute;
    }
    MTLVertexBufferLayoutDescriptor& bufferLayout = state->m_descriptor.layouts[bufferIndex];
    bufferLayout.stride = static_cast<uint64_t>(offset);
    bufferLayout.stepRate = 1;
    state->m_layoutOffsets[layout] = layout * (offset + 4 * static_cast<int64_t>(settings.layoutGap));
  }
  return state;
}

int64_t ZGLMetalVertexState::layoutOffset(int64_t layout) const {
  return layout >= 0 && layout < m_layoutCount ? m_layoutOffsets[layout] : 0;
}
