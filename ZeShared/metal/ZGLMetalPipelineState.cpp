#include "metal/ZGLMetalPipelineState.h"

#include <algorithm>

#include "foundation/ZError.h"
#include "foundation/ZLogger.h"
#include "metal/ZGLMetalHash.h"
#include "metal/ZGLMetalProgram.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalVertexState.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLLibrary.h"

namespace {

constexpr char kLogTag[] = "ZGLMetalPipelineState";

// Vertex states and programs are compared by identity, so their address is
// their hash.
uint64_t addressHash(const void* object) { return reinterpret_cast<uintptr_t>(object); }

uint32_t blendingHash(const ZGLMetalPipelineState::Blending& b) {
  const int32_t values[] = {b.mode, b.sourceColor, b.sourceAlpha, b.destinationColor, b.destinationAlpha};
  return zglMetalGroupHash(values, std::size(values));
}

uint32_t depthStencilHash(const ZGLMetalPipelineState::DepthStencil& d) {
  const int32_t values[] = {d.depthTest,          d.depthWrite,      d.depthFunction,    d.stencilFunction,
                            d.stencilReference,   d.stencilReadMask, d.stencilWriteMask, d.stencilFailOperation,
                            d.depthFailOperation, d.passOperation};
  return zglMetalGroupHash(values, std::size(values));
}

uint32_t targetCodesHash(const ZGLMetalPipelineState::TargetCodes& c) {
  const int32_t values[] = {c.color, c.depth, c.stencil};
  return zglMetalGroupHash(values, std::size(values));
}

MTLPixelFormat colorFormatOfCode(int32_t code) {
  switch (code) {
    case 0:
    case 3: return MTLPixelFormat::RGBA8Unorm;
    case 4:
    case 7: return MTLPixelFormat::R8Unorm;
    case 6: return MTLPixelFormat::BGRG422;
    case 8: return MTLPixelFormat::RG8Unorm;
    case kZGLMetalNoAttachment: return MTLPixelFormat::Invalid;
    default: return MTLPixelFormat::BGRA8Unorm;
  }
}

MTLBlendFactor blendFactorOfCode(int32_t code) {
  switch (code) {
    case 1: return MTLBlendFactor::One;
    case 2: return MTLBlendFactor::SourceAlpha;
    case 3: return MTLBlendFactor::OneMinusSourceAlpha;
    case 4: return MTLBlendFactor::DestinationAlpha;
    case 5: return MTLBlendFactor::OneMinusDestinationAlpha;
    default: return MTLBlendFactor::Zero;
  }
}

void setBlending(MTLRenderPipelineColorAttachmentDescriptor& attachment, MTLBlendFactor source,
                 MTLBlendFactor destination) {
  attachment.blendingEnabled = true;
  attachment.sourceRGBBlendFactor = attachment.sourceAlphaBlendFactor = source;
  attachment.destinationRGBBlendFactor = attachment.destinationAlphaBlendFactor = destination;
}

void applyBlending(MTLRenderPipelineColorAttachmentDescriptor& attachment,
                   const ZGLMetalPipelineState::Blending& blending) {
  switch (blending.mode) {
    case kZGLBlendingAlpha:
      setBlending(attachment, MTLBlendFactor::SourceAlpha, MTLBlendFactor::OneMinusSourceAlpha);
      break;
    case kZGLBlendingPremultiplied:
      setBlending(attachment, MTLBlendFactor::One, MTLBlendFactor::OneMinusSourceAlpha);
      break;
    case kZGLBlendingReplace: setBlending(attachment, MTLBlendFactor::One, MTLBlendFactor::Zero); break;
    case kZGLBlendingFactors:
      attachment.blendingEnabled = true;
      attachment.sourceRGBBlendFactor = blendFactorOfCode(blending.sourceColor);
      attachment.sourceAlphaBlendFactor = blendFactorOfCode(blending.sourceAlpha);
      attachment.destinationRGBBlendFactor = blendFactorOfCode(blending.destinationColor);
      attachment.destinationAlphaBlendFactor = blendFactorOfCode(blending.destinationAlpha);
      break;
    default: break;
  }
}

}  // namespace

ZSmartPtr<ZGLMetalPipelineState> ZGLMetalPipelineState::createKey() {
  ZSmartPtr<ZGLMetalPipelineState> key(new ZGLMetalPipelineState());
  key->updateHash(kZGLMetalPipelineAll);
  return key;
}

ZSmartPtr<ZGLMetalPipelineState> ZGLMetalPipelineState::create(const ZGLMetalPipelineState* key,
                                                               ZGLMetalStateManager* manager) {
  ZSmartPtr<ZGLMetalPipelineState> entry(new ZGLMetalPipelineState());
  if (key) entry->copyKey(*key);
  entry->build(manager);
  return entry;
}

void ZGLMetalPipelineState::copyKey(const ZGLMetalPipelineState& key) {
  m_vertexState = key.m_vertexState;
  m_vertexStateHash = key.m_vertexStateHash;
  m_vertexBlendingHash = key.m_vertexBlendingHash;
  m_blending = key.m_blending;
  m_blendingHash = key.m_blendingHash;
  m_upperHash = key.m_upperHash;
  m_depthStencil = key.m_depthStencil;
  m_depthStencilHash = key.m_depthStencilHash;
  m_depthProgramHash = key.m_depthProgramHash;
  m_program = key.m_program;
  m_programHash = key.m_programHash;
  m_keyHash = key.m_keyHash;
  m_targetCodes = key.m_targetCodes;
  m_targetCodesHash = key.m_targetCodesHash;
}

void ZGLMetalPipelineState::build(ZGLMetalStateManager* manager) {
  MTLDevice* device = manager ? manager->metalDevice() : nullptr;
  if (!device) return;

  MTLRenderPipelineDescriptor pipeline;
  pipeline.label = "(ZGLMetalPipelineState)";
  pipeline.sampleCount = 1;
  if (m_program) {
    pipeline.vertexFunction = ZSmartPtr<MTLFunction>(m_program->vertexFunction());
    pipeline.fragmentFunction = ZSmartPtr<MTLFunction>(m_program->fragmentFunction());
  }
  if (m_vertexState) {
    pipeline.hasVertexDescriptor = true;
    pipeline.vertexDescriptor = m_vertexState->descriptor();
  }
  pipeline.colorAttachment0.pixelFormat = colorFormatOfCode(m_targetCodes.color);
  if (m_targetCodes.color != kZGLMetalNoAttachment) applyBlending(pipeline.colorAttachment0, m_blending);

  MTLDepthStencilDescriptor depth;
  if (m_targetCodes.depth != kZGLMetalNoAttachment) {
    pipeline.depthAttachmentPixelFormat = MTLPixelFormat::Depth32Float;
    if (m_depthStencil.depthTest != 0) {
      depth.depthCompareFunction = MTLCompareFunction::Less;
      depth.depthWriteEnabled = m_depthStencil.depthWrite != 0;
    }
  }
  if (m_targetCodes.stencil != kZGLMetalNoAttachment) pipeline.stencilAttachmentPixelFormat = MTLPixelFormat::Stencil8;

  ZSmartPtr<ZError> error;
  m_renderPipelineState = device->newRenderPipelineStateWithDescriptor(pipeline, &error);
  if (m_renderPipelineState) {
    m_depthStencilState = device->newDepthStencilStateWithDescriptor(depth);
    return;
  }
  zLog(kLogTag, this, kZLogLevelError, "Failed to create pipeline state, error %@", error);

  // A stand-in that passes no fragment: its vertex function places every
  // vertex outside the clip volume and nothing passes the depth test, so a
  // draw with it changes no pixel.
  depth = MTLDepthStencilDescriptor{MTLCompareFunction::Never, false};
  MTLLibrary* library = manager->defaultLibrary();
  pipeline.vertexFunction = library ? library->newFunctionWithName("dummy_vertex") : nullptr;
  pipeline.fragmentFunction = nullptr;
  pipeline.hasVertexDescriptor = false;
  pipeline.vertexDescriptor = MTLVertexDescriptor{};
  error = nullptr;
  m_renderPipelineState = device->newRenderPipelineStateWithDescriptor(pipeline, &error);
  if (m_renderPipelineState) {
    m_depthStencilState = device->newDepthStencilStateWithDescriptor(depth);
    return;
  }
  zLog(kLogTag, this, kZLogLevelError, "Failed to create dummy pipeline state, error %@", error);
}

bool ZGLMetalPipelineState::isEqual(const ZObject* other) const {
  const auto* state = zCastBorrowed<ZGLMetalPipelineState>(other);
  if (!state) return false;
  if (state == this) return true;
  return m_vertexState == state->m_vertexState.get() && m_blending == state->m_blending &&
         m_blendingHash == state->m_blendingHash && m_depthStencil == state->m_depthStencil &&
         m_depthStencilHash == state->m_depthStencilHash && m_program == state->m_program.get() &&
         m_targetCodes == state->m_targetCodes && m_targetCodesHash == state->m_targetCodesHash;
}

void ZGLMetalPipelineState::updateHash(uint32_t flags) {
  if (flags & (kZGLMetalPipelineVertexState | kZGLMetalPipelineBlending)) {
    if (flags & kZGLMetalPipelineVertexState) m_vertexStateHash = addressHash(m_vertexState.get());
    if (flags & kZGLMetalPipelineBlending) m_blendingHash = blendingHash(m_blending);
    m_vertexBlendingHash = zglMetalHashCombine(m_vertexStateHash, m_blendingHash);
  }
  if (flags & (kZGLMetalPipelineDepthStencil | kZGLMetalPipelineProgram)) {
    if (flags & kZGLMetalPipelineDepthStencil) m_depthStencilHash = depthStencilHash(m_depthStencil);
    if (flags & kZGLMetalPipelineProgram) m_programHash = addressHash(m_program.get());
    m_depthProgramHash = zglMetalHashCombine(m_depthStencilHash, m_programHash);
  }
  m_upperHash = zglMetalHashCombine(m_vertexBlendingHash, m_depthProgramHash);
  if (flags & kZGLMetalPipelineTargetCodes) m_targetCodesHash = targetCodesHash(m_targetCodes);
  m_keyHash = zglMetalHashCombine(m_targetCodesHash, m_upperHash);
}

void ZGLMetalPipelineState::addAge(int64_t delta) { m_age = std::max<int64_t>(0, m_age + delta); }

void ZGLMetalPipelineState::setVertexState(ZGLMetalVertexState* state) { m_vertexState.reset(state); }

void ZGLMetalPipelineState::setProgram(ZGLMetalProgram* program) { m_program.reset(program); }
