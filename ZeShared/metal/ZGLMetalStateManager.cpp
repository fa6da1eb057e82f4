#include "metal/ZGLMetalStateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "metal/ZGLMetalFrameBuffer.h"
#include "metal/ZGLMetalProgram.h"
#include "metal/ZGLMetalShaderSupport.h"
#include "metal/ZGLMetalTexture.h"
#include "metal/ZGLMetalVertexBuffer.h"
#include "metal/ZGLMetalVertexState.h"
#include "metal/ZGLModelSettingsProxy.h"
#include "platform/Metal/MTLBlitCommandEncoder.h"

namespace {

constexpr char kLogTag[] = "ZGLMetalStateManager";

// The engine's state manager for type 3.
ZClassRegistration<ZGLMetalStateManager> s_registration(ZGLStateManager::kClassName, 1);

// A drawable texture's depth texture, and how many more acquisitions it lives
// without being used again.
class DrawableDepthEntry : public ZObject {
 public:
  DrawableDepthEntry(MTLTexture* depthTexture, MTLTexture* drawableTexture)
      : depthTexture(depthTexture), drawableTexture(drawableTexture) {}

  const ZSmartPtr<MTLTexture> depthTexture;
  int64_t lifetime = kZGLMetalDepthTextureLifetime;
  // Compared by identity: the layer hands the same texture objects round.
  const ZSmartPtr<MTLTexture> drawableTexture;
};

// A library made from bytes, cached under the address of those bytes.
class MTLLibraryContainer : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLLibraryContainer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLLibraryContainer, ZObject>(this, name); }

  MTLLibraryContainer(MTLLibrary* library, const void* bytes, uint64_t length)
      : library(library), bytes(bytes), length(length) {}

  const ZSmartPtr<MTLLibrary> library;
  const void* const bytes;
  const uint64_t length;
};

// The largest texture side by the first feature set the device supports,
// newest first.
struct FeatureSetLimit {
  uint32_t featureSet;
  int64_t side;
};
constexpr FeatureSetLimit kFeatureSetLimits[] = {
    {15, 16384}, {14, 16384}, {13, 8192}, {12, 8192}, {11, 16384}, {10, 16384}, {9, 8192}, {8, 8192},
    {7, 16384},  {6, 8192},   {5, 8192},  {4, 16384}, {3, 8192},   {2, 8192},   {1, 4096}, {0, 4096},
};

MTLPrimitiveType primitiveOfCode(int32_t code) {
  switch (code) {
    case 1: return MTLPrimitiveType::Line;
    case 2: return MTLPrimitiveType::LineStrip;
    case 3:
    case 4:
    case 5: return MTLPrimitiveType::Triangle;
    case 6: return MTLPrimitiveType::TriangleStrip;
    default: return MTLPrimitiveType::Point;
  }
}

// Toward zero, with what no integer holds (NaN, infinities, huge values)
// kept inside the 64-bit range instead of converting undefinedly.
int64_t truncateToInteger(double value) {
  // 2^53: every double beyond it is an integer already, and sums of a few
  // such values cannot overflow.
  constexpr double kLimit = 9007199254740992.0;
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

ZGLMetalStateManager::ZGLMetalStateManager()
    : m_drawableDepths(ZMutableArray::create()),
      m_drawableDepthsScratch(ZMutableArray::create()),
      m_libraryCache(ZMutableArray::create()),
      m_evictionList(ZMutableArray::create()),
      m_pipelineCache(ZMutableSet::create()),
      m_pipelineKey(ZGLMetalPipelineState::createKey()),
      m_vertexStateCache(ZMutableDictionary::create()) {
  m_renderPass.depthAttachment.clearDepth = 1.0;
  m_renderPass.depthAttachment.loadAction = MTLLoadAction::Load;
  m_renderPass.depthAttachment.storeAction = MTLStoreAction::Store;
  m_renderPass.stencilAttachment.clearStencil = 0;
  m_renderPass.stencilAttachment.loadAction = MTLLoadAction::Load;
  m_renderPass.stencilAttachment.storeAction = MTLStoreAction::Store;
  m_renderPass.colorAttachment0.loadAction = MTLLoadAction::Load;
  m_renderPass.colorAttachment0.storeAction = MTLStoreAction::Store;
  resetState();
  for (ZTRawArray<uint8_t>* block : {&m_vertexUniforms, &m_fragmentUniforms}) {
    block->resize(kZGLMetalUniformBlockBytes);
    std::memset(block->elements(), 0, kZGLMetalUniformBlockBytes);
  }
}

ZGLMetalStateManager::~ZGLMetalStateManager() {
  endRenderEncoder();
  m_commandBuffer = nullptr;
  m_previousCommandBuffer = nullptr;
}

ZSmartPtr<ZGLMetalStateManager> ZGLMetalStateManager::create() {
  return ZSmartPtr<ZGLMetalStateManager>(new ZGLMetalStateManager());
}

ZGLMetalContext* ZGLMetalStateManager::metalContext() const { return zCastBorrowed<ZGLMetalContext>(context()); }

ZGLMetalContext* ZGLMetalStateManager::metalContextOf(ZGLStateManager* manager) {
  return manager ? zCastBorrowed<ZGLMetalContext>(manager->context()) : nullptr;
}

ZSmartPtr<MTLDevice> ZGLMetalStateManager::contextDeviceOf(ZGLStateManager* manager) {
  ZGLMetalContext* context = metalContextOf(manager);
  return context ? context->device() : nullptr;
}

// --- Context and limits

void ZGLMetalStateManager::setContext(ZGLContext* context) {
  ZGLStateManager::setContext(context);
  m_device = contextDeviceOf(this);
  m_commandQueue = m_device ? m_device->newCommandQueue() : nullptr;
  m_defaultLibrary = m_device ? m_device->newDefaultLibrary() : nullptr;
  readLimits();
}

void ZGLMetalStateManager::readLimits() {
  int64_t side = 0;
  if (m_device) {
    for (const FeatureSetLimit& limit : kFeatureSetLimits) {
      if (m_device->supportsFeatureSet(limit.featureSet)) {
        side = limit.side;
        break;
      }
    }
  }
  m_maxTextureWidth = m_maxTextureHeight = m_maxRenderTargetWidth = m_maxRenderTargetHeight = side;
}

ZIntSize ZGLMetalStateManager::maxTextureSize() { return {m_maxTextureWidth, m_maxTextureHeight}; }

ZIntSize ZGLMetalStateManager::maxRenderTargetSize() { return {m_maxRenderTargetWidth, m_maxRenderTargetHeight}; }

// --- Targets and passes

void ZGLMetalStateManager::endRenderEncoder() {
  if (m_renderEncoder) m_renderEncoder->endEncoding();
  m_renderEncoder = nullptr;
}

void ZGLMetalStateManager::openRenderEncoder() {
  endRenderEncoder();
  if (!m_commandBuffer) return;
  m_renderEncoder = m_commandBuffer->renderCommandEncoderWithDescriptor(m_renderPass);
  if (!m_renderEncoder) zLog(kLogTag, this, kZLogLevelError, "Invalid render encoder. (error)");
}

void ZGLMetalStateManager::bindRenderTargets(MTLTexture* color, MTLTexture* depth, MTLTexture* stencil) {
  m_renderPass.colorAttachment0.texture.reset(color);
  m_renderPass.depthAttachment.texture.reset(depth);
  m_renderPass.stencilAttachment.texture.reset(stencil);
  openRenderEncoder();
  m_pendingEncoderFlags = kZGLMetalEncoderAll;
}

void ZGLMetalStateManager::setTargetCodes(int32_t color, int32_t depth, int32_t stencil) {
  ZGLMetalPipelineState::TargetCodes& codes = m_pipelineKey->targetCodes();
  const ZGLMetalPipelineState::TargetCodes wanted{color, depth, stencil};
  if (codes == wanted) return;
  codes = wanted;
  m_pendingPipelineFlags |= kZGLMetalPipelineTargetCodes;
}

int32_t ZGLMetalStateManager::bindFrameBuffer(ZGLFrameBuffer* frameBuffer) {
  if (frameBuffer == m_boundFrameBuffer.get()) return kZResultOK;
  auto* metalFrameBuffer = zCastBorrowed<ZGLMetalFrameBuffer>(frameBuffer);
  if (!metalFrameBuffer) return kZResultFail;
  m_boundFrameBuffer.reset(frameBuffer);
  // The engine attaches the texture before binding; without one the pass has
  // no colour target and Metal refuses its encoder (logged).
  ZGLMetalTexture* color = metalFrameBuffer->colorTexture();
  if (color) color->setHasContent(true);
  bindRenderTargets(color ? color->metalTexture() : nullptr, metalFrameBuffer->depthTexture(),
                    metalFrameBuffer->stencilTexture());
  setTargetCodes(color ? color->pixelFormat() : kZGLMetalNoAttachment,
                 metalFrameBuffer->depthTexture() ? kZGLMetalDepthStencilAttachment : kZGLMetalNoAttachment,
                 metalFrameBuffer->stencilTexture() ? kZGLMetalDepthStencilAttachment : kZGLMetalNoAttachment);
  return kZResultOK;
}

int32_t ZGLMetalStateManager::bindDefaultFrameBuffer() {
  m_boundFrameBuffer = nullptr;
  bindRenderTargets(m_currentColorTexture.get(), m_currentDepthTexture.get(), nullptr);
  setTargetCodes(kZGLMetalDrawableColorCode, kZGLMetalDepthStencilAttachment, m_pipelineKey->targetCodes().stencil);
  return kZResultOK;
}

ZIntSize ZGLMetalStateManager::targetSize() const {
  const MTLTexture* color = m_renderPass.colorAttachment0.texture.get();
  return color ? ZIntSize{color->width(), color->height()} : ZIntSize{};
}

// --- Frames

void ZGLMetalStateManager::startCommandBuffer(const char* label) {
  endRenderEncoder();
  m_commandBuffer = m_commandQueue ? m_commandQueue->commandBuffer() : nullptr;
  if (m_commandBuffer) m_commandBuffer->setLabel(label);
}

void ZGLMetalStateManager::agePipelineCache() {
  ZSetIterator states(m_pipelineCache.get());
  while (ZSmartPtr<ZObject> object = states.next()) {
    auto* state = zCastBorrowed<ZGLMetalPipelineState>(object.get());
    state->addAge(1);
    if (state->isStale()) m_evictionList->addObject(object.get());
  }
  for (uint64_t i = 0; i < m_evictionList->count(); ++i) {
    ZObject* evicted = m_evictionList->objectAtIndexNoRetain(i);
    if (evicted == m_currentPipelineState.get()) m_currentPipelineCached = false;
    m_pipelineCache->removeObject(evicted);
  }
  m_evictionList->removeAllObjects();
}

void ZGLMetalStateManager::ageDrawableDepthCache() {
  for (uint64_t i = 0; i < m_drawableDepths->count(); ++i) {
    auto* entry = static_cast<DrawableDepthEntry*>(m_drawableDepths->objectAtIndexNoRetain(i));
    if (entry->lifetime-- > 1) m_drawableDepthsScratch->addObject(entry);
  }
  std::swap(m_drawableDepths, m_drawableDepthsScratch);
  m_drawableDepthsScratch->removeAllObjects();
}

ZSmartPtr<MTLTexture> ZGLMetalStateManager::newFrameTexture(MTLPixelFormat format) {
  if (!m_device) return nullptr;
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = format;
  descriptor.width = m_drawableWidth;
  descriptor.height = m_drawableHeight;
  descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  descriptor.storageMode = MTLStorageMode::Private;
  return m_device->newTextureWithDescriptor(descriptor);
}

bool ZGLMetalStateManager::acquireDrawable() {
  ageDrawableDepthCache();
  ZGLMetalContext* context = metalContext();
  ZSmartPtr<CAMetalDrawable> drawable = context ? context->nextDrawable() : nullptr;
  if (!drawable) {
    zLog(kLogTag, this, kZLogLevelError, "fail of acquire drawable.");
    return false;
  }
  m_currentDrawable = drawable;
  m_currentColorTexture.reset(drawable->texture());
  const MTLTexture* texture = m_currentColorTexture.get();
  m_drawableWidth = texture ? static_cast<int32_t>(texture->width()) : 0;
  m_drawableHeight = texture ? static_cast<int32_t>(texture->height()) : 0;
  if (m_drawableWidth < 1 || m_drawableHeight < 1) {
    zLog(kLogTag, this, kZLogLevelError, "invalid drawable size.");
    return false;
  }
  for (uint64_t i = 0; i < m_drawableDepths->count(); ++i) {
    auto* entry = static_cast<DrawableDepthEntry*>(m_drawableDepths->objectAtIndexNoRetain(i));
    if (entry->drawableTexture == m_currentColorTexture) {
      m_currentDepthTexture = entry->depthTexture;
      entry->lifetime = kZGLMetalDepthTextureLifetime;
      return true;
    }
  }
  m_currentDepthTexture = newFrameTexture(MTLPixelFormat::Depth32Float);
  m_drawableDepths->addObject(zNew<DrawableDepthEntry>(m_currentDepthTexture.get(), m_currentColorTexture.get()));
  return true;
}

bool ZGLMetalStateManager::hasViewDevice() {
  if (contextDeviceOf(this)) return true;
  zLog(kLogTag, this, kZLogLevelError, "invalid metal device.");
  return false;
}

int32_t ZGLMetalStateManager::beginDrawableFrame() {
  if (!hasViewDevice()) return kZResultFail;
  agePipelineCache();
  startCommandBuffer("(ZGL) graphics command buffer");
  // A frame that cannot begin leaves its command buffer uncommitted; the next
  // begin or reset drops it.
  if (!acquireDrawable()) return kZResultFail;
  bindDefaultFrameBuffer();
  return m_commandBuffer ? kZResultOK : kZResultFail;
}

int32_t ZGLMetalStateManager::beginFrame(int32_t toDrawable) {
  if (!hasViewDevice()) return kZResultFail;
  if (toDrawable != 0) return beginDrawableFrame();
  agePipelineCache();
  // The image takes the size of the screen's drawable, known once one was
  // seen.
  if (m_drawableWidth < 1 || m_drawableHeight < 1) {
    zLog(kLogTag, this, kZLogLevelError, "can not create not-presentable image: context not ready.");
    return kZResultFail;
  }
  m_currentColorTexture = newFrameTexture(MTLPixelFormat::BGRA8Unorm);
  m_currentDepthTexture = newFrameTexture(MTLPixelFormat::Depth32Float);
  m_currentDrawable = nullptr;
  startCommandBuffer("ZGL command buffer");
  bindDefaultFrameBuffer();
  return m_commandBuffer ? kZResultOK : kZResultFail;
}

int32_t ZGLMetalStateManager::endFrame(int32_t) {
  if (!m_renderEncoder || !m_commandBuffer) return kZResultNotReady;
  endRenderEncoder();
  if (!m_boundFrameBuffer && m_currentDrawable) m_commandBuffer->presentDrawable(m_currentDrawable.get());
  // At most one frame on the GPU while the next is encoded.
  if (m_previousCommandBuffer) m_previousCommandBuffer->waitUntilCompleted();
  m_previousCommandBuffer = m_commandBuffer;
  const uint64_t frame = closeFrameReleases();
  // The manager outlives the completion, which may come after its owner let
  // go of it; the handler holds no reference past its run, so a command buffer
  // kept by the manager never keeps the manager.
  ZObject::retain(this);
  m_commandBuffer->addCompletedHandler([this, frame](MTLCommandBuffer*) {
    releaseFrameBatch(frame);
    ZObject::release(this);
  });
  ZSmartPtr<MTLCommandBuffer> committed = std::move(m_commandBuffer);
  committed->commit();
  return kZResultOK;
}

int32_t ZGLMetalStateManager::clear(int32_t mask) {
  if (mask == 0) return kZResultOK;
  auto loadAction = [mask](int32_t bit) { return (mask & bit) ? MTLLoadAction::Clear : MTLLoadAction::Load; };
  m_renderPass.colorAttachment0.loadAction = loadAction(kZGLClearColor);
  m_renderPass.depthAttachment.loadAction = loadAction(kZGLClearDepth);
  m_renderPass.stencilAttachment.loadAction = loadAction(kZGLClearStencil);
  openRenderEncoder();
  m_renderPass.colorAttachment0.loadAction = MTLLoadAction::Load;
  m_renderPass.depthAttachment.loadAction = MTLLoadAction::Load;
  m_renderPass.stencilAttachment.loadAction = MTLLoadAction::Load;
  m_pendingEncoderFlags = kZGLMetalEncoderAll;
  return kZResultOK;
}

void ZGLMetalStateManager::setClearColor(float red, float green, float blue, float alpha) {
  m_renderPass.colorAttachment0.clearColor = MTLClearColor{red, green, blue, alpha};
}

void ZGLMetalStateManager::setClearStencil(int32_t value) {
  m_renderPass.stencilAttachment.clearStencil = static_cast<uint32_t>(value);
}

// --- State

void ZGLMetalStateManager::releaseAll() {
  for (ZSmartPtr<ZGLTexture>& unit : m_textureUnits) unit = nullptr;
  // A frame buffer still bound holds the manager as the manager holds it;
  // the base's current one goes too, as the base's own shutdown drops it.
  ZGLStateManager::resetState();
  m_boundFrameBuffer = nullptr;
  m_evictionList->removeAllObjects();
  m_pipelineCache->removeAllObjects();
  m_currentPipelineState = nullptr;
  // A fresh key holds no program or vertex state, and keeps the setters
  // working should anything still call them.
  m_pipelineKey = ZGLMetalPipelineState::createKey();
  m_pendingPipelineFlags = kZGLMetalPipelineAll;
  m_vertexStateCache->removeAllObjects();
  m_drawableDepths->removeAllObjects();
  m_drawableDepthsScratch->removeAllObjects();
}

void ZGLMetalStateManager::resetState() {
  ZGLStateManager::resetState();
  setViewport(0, 0, 0, 0);
  setBlendingEnabled(kZGLBlendingOff);
  setBlendFactors(0, 0, 0, 0);
  setTargetCodes(kZGLMetalDrawableColorCode, kZGLMetalNoAttachment, kZGLMetalNoAttachment);
  setDepthTestEnabled(false);
  setCullingEnabled(false);
  setFrontFaceWinding(1);
  setScissorEnabled(false);
  m_boundFrameBuffer = nullptr;
  endRenderEncoder();
  m_commandBuffer = nullptr;
}

bool ZGLMetalStateManager::isDepthTestEnabled() { return m_pipelineKey->depthStencil().depthTest != 0; }

void ZGLMetalStateManager::setKeyValue(int32_t& field, int32_t value, uint32_t pipelineFlag) {
  if (field == value) return;
  field = value;
  m_pendingPipelineFlags |= pipelineFlag;
}

void ZGLMetalStateManager::setDepthTestEnabled(bool enabled) {
  setKeyValue(m_pipelineKey->depthStencil().depthTest, enabled, kZGLMetalPipelineDepthStencil);
}

bool ZGLMetalStateManager::isDepthWriteEnabled() { return m_pipelineKey->depthStencil().depthWrite != 0; }

void ZGLMetalStateManager::setDepthWriteEnabled(bool enabled) {
  setKeyValue(m_pipelineKey->depthStencil().depthWrite, enabled, kZGLMetalPipelineDepthStencil);
}

void ZGLMetalStateManager::setDepthFunction(int32_t function) {
  setKeyValue(m_pipelineKey->depthStencil().depthFunction, function, kZGLMetalPipelineDepthStencil);
}

void ZGLMetalStateManager::setStencilFunction(int32_t function, int32_t reference, uint32_t mask) {
  ZGLMetalPipelineState::DepthStencil& values = m_pipelineKey->depthStencil();
  const auto readMask = static_cast<int32_t>(mask);
  if (values.stencilFunction == function && values.stencilReference == reference && values.stencilReadMask == readMask)
    return;
  values.stencilFunction = function;
  values.stencilReference = reference;
  values.stencilReadMask = readMask;
  m_pendingPipelineFlags |= kZGLMetalPipelineDepthStencil;
}

void ZGLMetalStateManager::setStencilOperations(int32_t stencilFail, int32_t depthFail, int32_t pass) {
  ZGLMetalPipelineState::DepthStencil& values = m_pipelineKey->depthStencil();
  if (values.stencilFailOperation == stencilFail && values.depthFailOperation == depthFail &&
      values.passOperation == pass)
    return;
  values.stencilFailOperation = stencilFail;
  values.depthFailOperation = depthFail;
  values.passOperation = pass;
  m_pendingPipelineFlags |= kZGLMetalPipelineDepthStencil;
}

void ZGLMetalStateManager::setStencilWriteMask(uint32_t mask) {
  setKeyValue(m_pipelineKey->depthStencil().stencilWriteMask, static_cast<int32_t>(mask),
              kZGLMetalPipelineDepthStencil);
}

void ZGLMetalStateManager::getViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = m_viewportX;
  y = m_viewportY;
  width = m_viewportWidth;
  height = m_viewportHeight;
}

void ZGLMetalStateManager::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x == m_viewportX && y == m_viewportY && width == m_viewportWidth && height == m_viewportHeight) return;
  m_viewportX = x;
  m_viewportY = y;
  m_viewportWidth = width;
  m_viewportHeight = height;
  m_pendingEncoderFlags |= kZGLMetalEncoderViewport;
}

int32_t ZGLMetalStateManager::isBlendingEnabled() { return m_pipelineKey->blending().mode; }

void ZGLMetalStateManager::setBlendingEnabled(int32_t mode) {
  setKeyValue(m_pipelineKey->blending().mode, mode, kZGLMetalPipelineBlending);
}

void ZGLMetalStateManager::getBlendFactors(int32_t& sourceColor, int32_t& destinationColor, int32_t& sourceAlpha,
                                           int32_t& destinationAlpha) {
  const ZGLMetalPipelineState::Blending& blending = m_pipelineKey->blending();
  sourceColor = blending.sourceColor;
  destinationColor = blending.destinationColor;
  sourceAlpha = blending.sourceAlpha;
  destinationAlpha = blending.destinationAlpha;
}

void ZGLMetalStateManager::setBlendFactors(int32_t sourceColor, int32_t destinationColor, int32_t sourceAlpha,
                                           int32_t destinationAlpha) {
  ZGLMetalPipelineState::Blending& blending = m_pipelineKey->blending();
  if (blending.sourceColor == sourceColor && blending.destinationColor == destinationColor &&
      blending.sourceAlpha == sourceAlpha && blending.destinationAlpha == destinationAlpha)
    return;
  blending.sourceColor = sourceColor;
  blending.destinationColor = destinationColor;
  blending.sourceAlpha = sourceAlpha;
  blending.destinationAlpha = destinationAlpha;
  m_pendingPipelineFlags |= kZGLMetalPipelineBlending;
}

bool ZGLMetalStateManager::isCullingEnabled() { return m_cullMode != 0; }

void ZGLMetalStateManager::setCullingEnabled(bool enabled) {
  m_cullMode = enabled ? 1 : 0;
  m_pendingEncoderFlags |= kZGLMetalEncoderCullMode;
}

int32_t ZGLMetalStateManager::getFrontFaceWinding() { return m_frontFaceWinding; }

void ZGLMetalStateManager::setFrontFaceWinding(int32_t winding) {
  m_frontFaceWinding = static_cast<uint8_t>(winding);
  m_pendingEncoderFlags |= kZGLMetalEncoderCullMode;
}

void ZGLMetalStateManager::setScissorEnabled(bool enabled) {
  m_scissorEnabled = enabled ? 1 : 0;
  m_pendingEncoderFlags |= kZGLMetalEncoderScissor;
}

void ZGLMetalStateManager::setScissorRect(double x, double y, double width, double height) {
  m_scissorX = truncateToInteger(x);
  m_scissorY = truncateToInteger(y);
  m_scissorWidth = truncateToInteger(width);
  m_scissorHeight = truncateToInteger(height);
  m_pendingEncoderFlags |= kZGLMetalEncoderScissor;
}

// --- Device objects

ZSmartPtr<ZGLFrameBuffer> ZGLMetalStateManager::createFrameBuffer(bool, bool) { return ZGLMetalFrameBuffer::create(); }

ZSmartPtr<ZGLProgram> ZGLMetalStateManager::createProgram() { return ZGLMetalProgram::create(); }

ZSmartPtr<ZGLTexture> ZGLMetalStateManager::createTexture() { return ZGLMetalTexture::create(); }

ZSmartPtr<ZGLVertexBuffer> ZGLMetalStateManager::createVertexBuffer() { return ZGLMetalVertexBuffer::create(); }

ZSmartPtr<MTLLibrary> ZGLMetalStateManager::libraryWithData(const ZData* data) {
  const void* bytes = data ? data->bytes() : nullptr;
  for (uint64_t i = 0; bytes && i < m_libraryCache->count(); ++i) {
    auto* container = static_cast<MTLLibraryContainer*>(m_libraryCache->objectAtIndexNoRetain(i));
    if (container->bytes == bytes) return container->library;
  }
  if (!m_device) return nullptr;
  // The device keeps no reference to the caller's bytes.
  ZSmartPtr<ZData> copy = ZData::createWithBytes(bytes, data ? data->length() : 0);
  ZSmartPtr<ZError> error;
  ZSmartPtr<MTLLibrary> library = m_device->newLibraryWithData(copy.get(), &error);
  if (!library) {
    zLog(kLogTag, this, kZLogLevelError, "Can not load metal library: %@", error);
    return nullptr;
  }
  m_libraryCache->addObject(zNew<MTLLibraryContainer>(library.get(), bytes, copy->length()));
  return library;
}

void ZGLMetalStateManager::setTextureForUnit(ZGLTexture* texture, int32_t unit) {
  if (unit < 0 || unit >= kZGLMetalTextureUnits) return;
  // Taking a reference again to what is held already costs an atomic pair
  // per draw for nothing.
  if (m_textureUnits[unit] != texture) m_textureUnits[unit].reset(texture);
  m_pendingEncoderFlags |= kZGLMetalEncoderTextures;
}

ZGLTexture* ZGLMetalStateManager::textureForUnit(int32_t unit) const {
  return unit >= 0 && unit < kZGLMetalTextureUnits ? m_textureUnits[unit].get() : nullptr;
}

void ZGLMetalStateManager::writeUniforms(ZTRawArray<uint8_t>& block, uint32_t flag, const void* bytes, int64_t length,
                                         int64_t offset) {
  if (!bytes || length <= 0 || offset < 0 || offset >= kZGLMetalUniformBlockBytes) return;
  const int64_t copied = std::min(length, kZGLMetalUniformBlockBytes - offset);
  uint8_t* target = block.elements() + offset;
  // Bytes the block holds already change nothing a draw sees, and leaving
  // the block unmarked spares sending it again.
  if (std::memcmp(target, bytes, static_cast<size_t>(copied)) == 0) return;
  std::memcpy(target, bytes, static_cast<size_t>(copied));
  m_pendingEncoderFlags |= flag;
}

void ZGLMetalStateManager::writeVertexUniforms(const void* bytes, int64_t length, int64_t offset) {
  writeUniforms(m_vertexUniforms, kZGLMetalEncoderVertexUniforms, bytes, length, offset);
}

void ZGLMetalStateManager::writeFragmentUniforms(const void* bytes, int64_t length, int64_t offset) {
  writeUniforms(m_fragmentUniforms, kZGLMetalEncoderFragmentUniforms, bytes, length, offset);
}

void ZGLMetalStateManager::setVertexBuffer(MTLBuffer* buffer, int32_t firstWord) {
  if (m_vertexBuffer != buffer) m_vertexBuffer.reset(buffer);
  m_vertexStart = firstWord;
  m_pendingEncoderFlags |= kZGLMetalEncoderVertexBuffers;
}

void ZGLMetalStateManager::setVertexStart(int32_t firstWord) {
  m_vertexStart = firstWord;
  m_pendingEncoderFlags |= kZGLMetalEncoderVertexBuffers;
}

void ZGLMetalStateManager::setIndexBuffer(MTLBuffer* buffer, uint32_t byteOffset) {
  if (m_indexBuffer != buffer) m_indexBuffer.reset(buffer);
  m_indexOffset = byteOffset;
}

void ZGLMetalStateManager::setVertexState(ZGLMetalVertexState* state) {
  if (m_pipelineKey->vertexState() == state) return;
  m_pipelineKey->setVertexState(state);
  m_pendingPipelineFlags |= kZGLMetalPipelineVertexState;
  m_pendingEncoderFlags |= kZGLMetalEncoderVertexBuffers;
}

void ZGLMetalStateManager::setCurrentProgram(ZGLMetalProgram* program) {
  if (m_pipelineKey->program() == program) return;
  m_pipelineKey->setProgram(program);
  m_pendingPipelineFlags |= kZGLMetalPipelineProgram;
}

ZSmartPtr<ZGLMetalVertexState> ZGLMetalStateManager::vertexStateForLayout(ZGLModelSettingsProxy* proxy) {
  if (!proxy) return nullptr;
  if (ZSmartPtr<ZGLMetalVertexState> cached = m_vertexStateCache->objectForKeyAs<ZGLMetalVertexState>(proxy))
    return cached;
  ZSmartPtr<ZGLMetalVertexState> state = ZGLMetalVertexState::create(proxy);
  m_vertexStateCache->setObjectForKey(state.get(), proxy);
  return state;
}

bool ZGLMetalStateManager::pipelineCacheContains(const ZGLMetalPipelineState* state) const {
  ZSmartPtr<ZObject> member = m_pipelineCache->member(state);
  return member.get() == state;
}

// --- Draws

void ZGLMetalStateManager::resolvePipelineState() {
  const uint32_t changed = m_pendingPipelineFlags;
  m_pipelineKey->updateHash(changed);
  m_pendingPipelineFlags = 0;
  // A program used and let go around each draw brings the key back to the
  // state the last draw used, which the cache would answer and the encoder
  // holds already. Every resolve leaves the key equal to the current state
  // and every change of the key is flagged, so when only the program was
  // changed, the program alone tells.
  if (m_currentPipelineState && m_currentPipelineCached &&
      (changed == kZGLMetalPipelineProgram ? m_currentPipelineState->program() == m_pipelineKey->program()
                                           : m_currentPipelineState->isEqual(m_pipelineKey.get()))) {
    m_currentPipelineState->addAge(-1);
    return;
  }
  m_currentPipelineState = nullptr;
  if (ZSmartPtr<ZGLMetalPipelineState> cached =
          zCast<ZGLMetalPipelineState>(m_pipelineCache->member(m_pipelineKey.get()))) {
    cached->addAge(-1);
    m_currentPipelineState = cached;
  } else {
    m_currentPipelineState = ZGLMetalPipelineState::create(m_pipelineKey.get(), this);
    m_pipelineCache->addObject(m_currentPipelineState.get());
  }
  m_currentPipelineCached = true;
  m_pendingEncoderFlags |= kZGLMetalEncoderPipelineState;
}

// The built-in vertex functions read their uniforms where they were set,
// which holds while every draw sends at least the bytes they read.
static_assert(kZGLMetalShaderUniformBytes <= kZGLMetalUniformBlockBytes);

void ZGLMetalStateManager::flushEncoderState() {
  MTLRenderCommandEncoder* encoder = m_renderEncoder.get();
  const uint32_t flags = m_pendingEncoderFlags;
  m_pendingEncoderFlags = 0;
  if (flags & kZGLMetalEncoderTextures) {
    for (int32_t unit = 0; unit < kZGLMetalTextureUnits; ++unit)
      if (auto* texture = zCastBorrowed<ZGLMetalTexture>(m_textureUnits[unit].get()))
        texture->bindToUnit(unit, encoder);
  }
  if (flags & kZGLMetalEncoderVertexUniforms)
    encoder->setVertexBytes(m_vertexUniforms.elements(), kZGLMetalUniformBlockBytes, 1);
  if (flags & kZGLMetalEncoderFragmentUniforms)
    encoder->setFragmentBytes(m_fragmentUniforms.elements(), kZGLMetalUniformBlockBytes, 1);
  if ((flags & ~uint32_t{0x7}) == 0) return;

  if (flags & kZGLMetalEncoderCullMode) {
    encoder->setFrontFacingWinding(m_frontFaceWinding ? MTLWinding::CounterClockwise : MTLWinding::Clockwise);
    encoder->setCullMode(m_cullMode ? MTLCullMode::Back : MTLCullMode::None);
  }
  if ((flags & kZGLMetalEncoderPipelineState) && m_currentPipelineState) {
    encoder->setRenderPipelineState(m_currentPipelineState->renderPipelineState());
    encoder->setDepthStencilState(m_currentPipelineState->depthStencilState());
  }
  const ZGLMetalVertexState* vertexState = m_pipelineKey->vertexState();
  if ((flags & kZGLMetalEncoderVertexBuffers) && m_vertexBuffer && vertexState) {
    for (int64_t layout = 0; layout < vertexState->layoutCount(); ++layout)
      encoder->setVertexBuffer(m_vertexBuffer.get(), vertexState->layoutOffset(layout) + int64_t{4} * m_vertexStart,
                               ZGLMetalVertexState::bufferIndexOfLayout(layout));
  }
  const ZIntSize target = targetSize();
  // The engine's y axis points up, Metal's down; the depth range keeps the
  // engine's −1 … 1.
  if (flags & kZGLMetalEncoderViewport) {
    encoder->setViewport(MTLViewport{double(m_viewportX),
                                     double(target.height - (int64_t{m_viewportY} + m_viewportHeight)),
                                     double(m_viewportWidth), double(m_viewportHeight), -1.0, 1.0});
  }
  if (flags & (kZGLMetalEncoderViewport | kZGLMetalEncoderScissor)) {
    const ZIntRect whole{0, 0, target.width, target.height};
    const ZIntRect scissor =
        m_scissorEnabled ? ZIntRect::intersection(ZIntRect{m_scissorX, target.height - m_scissorY - m_scissorHeight,
                                                           m_scissorWidth, m_scissorHeight},
                                                  whole)
                         : whole;
    encoder->setScissorRect(
        MTLScissorRect{uint64_t(scissor.x), uint64_t(scissor.y), uint64_t(scissor.width), uint64_t(scissor.height)});
  }
}

int32_t ZGLMetalStateManager::drawPrimitives(int32_t primitive, uint32_t count, uint32_t first) {
  if (m_pendingPipelineFlags != 0) resolvePipelineState();
  // Outside a pass there is nothing to send the state to; it stays pending
  // for the next pass, which sends everything anyway.
  if (!m_renderEncoder) return kZResultOK;
  if (m_pendingEncoderFlags != 0) flushEncoderState();
  // A state whose pipeline could not be made (reported when it was built)
  // draws nothing.
  if (count == 0 || !m_currentPipelineState || !m_currentPipelineState->renderPipelineState()) return kZResultOK;
  const MTLPrimitiveType type = primitiveOfCode(primitive);
  if (m_indexBuffer) {
    m_renderEncoder->drawIndexedPrimitives(type, count, MTLIndexType::UInt16, m_indexBuffer.get(),
                                           int64_t{first} + m_indexOffset);
  } else {
    // The vertex start acts through the vertex buffers' offsets.
    m_renderEncoder->drawPrimitives(type, 0, count);
  }
  return kZResultOK;
}

// --- Read-back

int32_t ZGLMetalStateManager::readPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                                         int32_t keepOrder) {
  MTLTexture* source = m_renderPass.colorAttachment0.texture.get();
  if (!source || !m_device || !m_commandQueue || !destination) return kZResultFail;
  // The target's rows are stored top first; y is measured from the bottom.
  const int64_t top = source->height() - int64_t{y} - height;
  if (x < 0 || y < 0 || width < 1 || height < 1 || int64_t{x} + width > source->width() || top < 0) return kZResultFail;
  const int64_t rowBytes = int64_t{width} * 4;
  const int64_t length = rowBytes * height;
  ZSmartPtr<MTLBuffer> buffer = m_device->newBufferWithLength(length);
  ZSmartPtr<MTLCommandBuffer> transfer = m_commandQueue->commandBuffer();
  ZSmartPtr<MTLBlitCommandEncoder> blit = transfer ? transfer->blitCommandEncoder() : nullptr;
  if (!buffer || !blit) return kZResultFail;
  transfer->setLabel("(ZGL) transfer command buffer");
  blit->copyFromTexture(source, 0, 0, MTLOrigin{x, top, 0}, MTLSize{width, height, 1}, buffer.get(), 0, rowBytes,
                        length);
  blit->endEncoding();
  if (m_previousCommandBuffer) {
    m_previousCommandBuffer->waitUntilCompleted();
    m_previousCommandBuffer = nullptr;
  }
  transfer->commit();
  transfer->waitUntilCompleted();
  auto* bytes = static_cast<uint8_t*>(destination);
  std::memcpy(bytes, buffer->contents(), static_cast<size_t>(length));
  if (keepOrder == 0) {
    for (int64_t i = 0; i < length; i += 4) std::swap(bytes[i], bytes[i + 2]);
  }
  return kZResultOK;
}
