#include "graphics/ZGLStateManager.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"

namespace {

using Lock = std::lock_guard<ZMutexInline>;

// Index by index, reading the count again each time: an object may join or
// leave a registry while the walk calls it, and a visited pointer must never
// outlive its entry.
template <class T, class Visit>
void walk(ZTRawArray<T*>& registry, Visit&& visit) {
  for (uint64_t index = 0; index < registry.count(); ++index) visit(registry[index]);
}

template <class T, class Visit>
int32_t walkUntilFailure(ZTRawArray<T*>& registry, Visit&& visit) {
  for (uint64_t index = 0; index < registry.count(); ++index) {
    const int32_t result = visit(registry[index]);
    if (result != kZResultOK) return result;
  }
  return kZResultOK;
}

}  // namespace

ZGLStateManager::ZGLStateManager()
    : m_pendingReleases(ZMutableArray::create()), m_batchQueue(ZMutableArray::create()) {}

ZGLStateManager::~ZGLStateManager() = default;

const char* ZGLStateManager::classNameForBackendType(int32_t backendType) {
  switch (backendType) {
    case kZGLBackendOpenGL: return "ZGLOpenGLStateManager";
    case kZGLBackendDirectX9: return "ZGLDirectX9StateManager";
    case kZGLBackendDirectX11: return "ZGLDirectX11StateManager";
    case kZGLBackendMetal: return "ZGLMetalStateManager";
    default: return nullptr;
  }
}

ZSmartPtr<ZGLStateManager> ZGLStateManager::createStateManager(ZGLContext* context, ZClassFactory* registry) {
  if (!context) return nullptr;
  const char* name = classNameForBackendType(context->backendType());
  if (!name) return nullptr;
  ZSmartPtr<ZClassFactory> shared;
  if (!registry) {
    shared = ZClassFactory::shared();
    registry = shared.get();
  }
  // By text: the back end's class-name constant is not visible here.
  ZSmartPtr<ZGLStateManager> manager = zCast<ZGLStateManager>(registry->createInstance(0, name, 0));
  if (!manager) return nullptr;
  manager->setContext(context);
  manager->resetState();
  return manager;
}

void ZGLStateManager::setContext(ZGLContext* context) { m_context.reset(context); }

int32_t ZGLStateManager::bindFrameBuffer(ZGLFrameBuffer*) { return kZResultNotImplemented; }

int32_t ZGLStateManager::bindDefaultFrameBuffer() { return kZResultNotImplemented; }

void ZGLStateManager::releaseAll() {
  {
    Lock lock(m_mutex);
    walk(m_textures, [](ZGLTexture* texture) { texture->releaseDeviceObjects(); });
    walk(m_models, [](ZGLModel* model) { model->releaseDeviceObjects(); });
    walk(m_effects, [](ZGLEffect* effect) {
      if (ZGLProgram* program = effect->program()) program->releaseDeviceObjects();
    });
    walk(m_frameBuffers, [](ZGLFrameBuffer* frameBuffer) { frameBuffer->releaseDeviceObjects(); });
  }
  resetState();
}

void ZGLStateManager::resetState() { m_frameBuffer = nullptr; }

int32_t ZGLStateManager::beginFrame(int32_t toDrawable) {
  return toDrawable ? beginDrawableFrame() : kZResultNotImplemented;
}

int32_t ZGLStateManager::beginDrawableFrame() { return kZResultNotImplemented; }

int32_t ZGLStateManager::endFrame(int32_t) { return kZResultNotImplemented; }

int32_t ZGLStateManager::setFrameBuffer(ZGLFrameBuffer* frameBuffer) {
  if (ZObject::isEqualObjects(frameBuffer, m_frameBuffer.get())) return kZResultOK;
  if (!frameBuffer) return unbindFrameBuffer();
  m_frameBuffer.reset(frameBuffer);
  return bindFrameBuffer(frameBuffer);
}

void ZGLStateManager::setClearColor(float, float, float, float) {}

int32_t ZGLStateManager::clear(int32_t mask) { return mask ? kZResultNotImplemented : kZResultOK; }

bool ZGLStateManager::isDepthTestEnabled() { return false; }

void ZGLStateManager::setDepthTestEnabled(bool) {}

bool ZGLStateManager::isDepthWriteEnabled() { return false; }

void ZGLStateManager::setDepthWriteEnabled(bool) {}

void ZGLStateManager::getViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = y = width = height = 0;
}

void ZGLStateManager::setViewport(int32_t, int32_t, int32_t, int32_t) {}

int32_t ZGLStateManager::readPixels(int32_t, int32_t, int32_t, int32_t, void*, int32_t) {
  return kZResultNotImplemented;
}

int32_t ZGLStateManager::isBlendingEnabled() { return kZGLBlendingOff; }

void ZGLStateManager::setBlendingEnabled(int32_t) {}

void ZGLStateManager::getBlendFactors(int32_t& sourceColor, int32_t& destinationColor, int32_t& sourceAlpha,
                                      int32_t& destinationAlpha) {
  sourceColor = destinationColor = sourceAlpha = destinationAlpha = 0;
}

void ZGLStateManager::setBlendFactors(int32_t, int32_t, int32_t, int32_t) {}

bool ZGLStateManager::isCullingEnabled() { return false; }

void ZGLStateManager::setCullingEnabled(bool) {}

int32_t ZGLStateManager::getFrontFaceWinding() { return 0; }

void ZGLStateManager::setFrontFaceWinding(int32_t) {}

ZIntSize ZGLStateManager::maxTextureSize() { return {}; }

ZIntSize ZGLStateManager::maxRenderTargetSize() { return {}; }

void ZGLStateManager::setScissorEnabled(bool) {}

void ZGLStateManager::setScissorRect(double, double, double, double) {}

void ZGLStateManager::setDepthFunction(int32_t) {}

void ZGLStateManager::setStencilFunction(int32_t, int32_t, uint32_t) {}

void ZGLStateManager::setStencilOperations(int32_t, int32_t, int32_t) {}

void ZGLStateManager::setStencilWriteMask(uint32_t) {}

void ZGLStateManager::setClearStencil(int32_t) {}

ZGLMatrix ZGLStateManager::makeProjectionForRect(const ZRect& rect) {
  return makeOrthoMatrix4(static_cast<float>(rect.x), static_cast<float>(rect.x + rect.width),
                          static_cast<float>(rect.y), static_cast<float>(rect.y + rect.height), -1.0f, 1.0f);
}

ZGLMatrix ZGLStateManager::makeOrthoProjection(float left, float right, float bottom, float top, float front,
                                               float back) {
  return makeOrthoMatrix4(left, right, bottom, top, front, back);
}

ZGLMatrix ZGLStateManager::makeViewMatrix() { return makeIdentityMatrix4(); }

int32_t ZGLStateManager::reloadResources(int32_t mask) {
  Lock lock(m_mutex);
  if (mask & kZGLReloadTextures) {
    const int32_t result =
        walkUntilFailure(m_textures, [](ZGLTexture* texture) { return texture->reloadDeviceResources(); });
    if (result != kZResultOK) return result;
  }
  if (mask & kZGLReloadModels) {
    const int32_t result = walkUntilFailure(m_models, [](ZGLModel* model) { return model->reloadDeviceResources(); });
    if (result != kZResultOK) return result;
  }
  if (mask & kZGLReloadEffects) {
    const int32_t result = walkUntilFailure(m_effects, [](ZGLEffect* effect) { return effect->reload(); });
    if (result != kZResultOK) return result;
  }
  return kZResultOK;
}

int32_t ZGLStateManager::releaseDeviceResources() {
  Lock lock(m_mutex);
  walk(m_models, [](ZGLModel* model) { model->releaseDeviceResources(); });
  walk(m_effects, [](ZGLEffect* effect) { effect->releaseDeviceResources(); });
  walk(m_frameBuffers, [](ZGLFrameBuffer* frameBuffer) { frameBuffer->releaseDeviceResources(); });
  walk(m_textures, [](ZGLTexture* texture) { texture->releaseDeviceResources(); });
  return kZResultOK;
}

int32_t ZGLStateManager::restoreDeviceResources() {
  Lock lock(m_mutex);
  walk(m_models, [](ZGLModel* model) { model->restoreDeviceResources(); });
  walk(m_effects, [](ZGLEffect* effect) { effect->restoreDeviceResources(); });
  walk(m_textures, [](ZGLTexture* texture) { texture->restoreDeviceResources(); });
  walk(m_frameBuffers, [](ZGLFrameBuffer* frameBuffer) { frameBuffer->restoreDeviceResources(); });
  return kZResultOK;
}

ZSmartPtr<ZGLTexture> ZGLStateManager::newTexture() {
  ZSmartPtr<ZGLTexture> texture = createTexture();
  if (texture) texture->setStateManager(this);
  return texture;
}

ZSmartPtr<ZGLTexture> ZGLStateManager::newTextureWithFilter(int32_t filter) {
  ZSmartPtr<ZGLTexture> texture = newTexture();
  if (texture) texture->setFilter(filter);
  return texture;
}

ZSmartPtr<ZGLTexture> ZGLStateManager::newTextureFromBitmap(ZBitmap* bitmap, int32_t filter) {
  ZSmartPtr<ZGLTexture> texture = newTextureWithFilter(filter);
  if (texture) texture->setBitmap(bitmap);
  return texture;
}

ZSmartPtr<ZGLTexture> ZGLStateManager::newRenderTargetTexture(const ZIntSize& size) {
  ZSmartPtr<ZGLTexture> texture = newTexture();
  if (texture && texture->initRenderTarget(size) < 0) return nullptr;
  return texture;
}

ZSmartPtr<ZGLTexture> ZGLStateManager::newRenderTargetTextureWithFilter(const ZIntSize& size, int32_t filter) {
  ZSmartPtr<ZGLTexture> texture = newTextureWithFilter(filter);
  if (texture) texture->initRenderTarget(size);
  return texture;
}

ZSmartPtr<ZGLFrameBuffer> ZGLStateManager::newFrameBuffer(bool withDepth, bool withStencil) {
  ZSmartPtr<ZGLFrameBuffer> frameBuffer = createFrameBuffer(withDepth, withStencil);
  if (!frameBuffer) return nullptr;
  frameBuffer->setStateManager(this);
  if (frameBuffer->init(withDepth, withStencil) < 0) return nullptr;
  return frameBuffer;
}

ZSmartPtr<ZGLVertexBuffer> ZGLStateManager::newVertexBuffer(const ZGLModelSettings* layout, const float* vertices,
                                                            uint32_t vertexWordCount, const uint16_t* indices,
                                                            uint32_t indexCount) {
  ZSmartPtr<ZGLVertexBuffer> vertexBuffer = createVertexBuffer();
  if (!vertexBuffer) return nullptr;
  vertexBuffer->setStateManager(this);
  if (vertexBuffer->init(layout, vertices, vertexWordCount, indices, indexCount) < 0) return nullptr;
  return vertexBuffer;
}

namespace {

template <class Init>
ZSmartPtr<ZGLProgram> makeProgram(ZGLStateManager* manager, Init&& init) {
  ZSmartPtr<ZGLProgram> program = manager->createProgram();
  if (!program) return nullptr;
  program->setStateManager(manager);
  if (init(program.get()) < 0) return nullptr;
  return program;
}

}  // namespace

ZSmartPtr<ZGLProgram> ZGLStateManager::newProgramFromSources(const ZString* vertexSource,
                                                             const ZString* fragmentSource) {
  return makeProgram(this, [&](ZGLProgram* p) { return p->initFromSources(vertexSource, fragmentSource); });
}

ZSmartPtr<ZGLProgram> ZGLStateManager::newProgramFromByteCode(const ZData* vertexByteCode,
                                                              const ZData* fragmentByteCode,
                                                              ZObject* attributeDescription) {
  return makeProgram(
      this, [&](ZGLProgram* p) { return p->initFromByteCode(vertexByteCode, fragmentByteCode, attributeDescription); });
}

ZSmartPtr<ZGLProgram> ZGLStateManager::newProgramFromSource(const ZString* source) {
  return makeProgram(this, [&](ZGLProgram* p) { return p->initFromSource(source); });
}

ZSmartPtr<ZGLProgram> ZGLStateManager::newProgramFromFunctionNames(const ZString* vertexFunction,
                                                                   const ZString* fragmentFunction,
                                                                   const ZDictionary* uniformLayout) {
  return makeProgram(
      this, [&](ZGLProgram* p) { return p->initFromFunctionNames(vertexFunction, fragmentFunction, uniformLayout); });
}

ZSmartPtr<ZGLProgram> ZGLStateManager::newProgramFromLibrary(const ZData* library, const ZString* vertexFunction,
                                                             const ZString* fragmentFunction,
                                                             const ZDictionary* uniformLayout) {
  return makeProgram(this, [&](ZGLProgram* p) {
    return p->initFromLibrary(library, vertexFunction, fragmentFunction, uniformLayout);
  });
}

template <class T>
void ZGLStateManager::addEntry(ZTRawArray<T*>& registry, T* object) {
  Lock lock(m_mutex);
  registry.append(object);
}

template <class T>
void ZGLStateManager::removeEntry(ZTRawArray<T*>& registry, const T* object) {
  Lock lock(m_mutex);
  for (uint64_t index = 0; index < registry.count(); ++index) {
    if (registry[index] == object) {
      registry.removeAtIndex(index);
      return;
    }
  }
}

template <class T>
uint64_t ZGLStateManager::entryCount(const ZTRawArray<T*>& registry) {
  Lock lock(m_mutex);
  return registry.count();
}

void ZGLStateManager::registerTexture(ZGLTexture* texture) { addEntry(m_textures, texture); }
void ZGLStateManager::unregisterTexture(ZGLTexture* texture) { removeEntry(m_textures, texture); }
void ZGLStateManager::registerModel(ZGLModel* model) { addEntry(m_models, model); }
void ZGLStateManager::unregisterModel(ZGLModel* model) { removeEntry(m_models, model); }
void ZGLStateManager::registerEffect(ZGLEffect* effect) { addEntry(m_effects, effect); }
void ZGLStateManager::unregisterEffect(ZGLEffect* effect) { removeEntry(m_effects, effect); }
void ZGLStateManager::registerFrameBuffer(ZGLFrameBuffer* frameBuffer) { addEntry(m_frameBuffers, frameBuffer); }
void ZGLStateManager::unregisterFrameBuffer(ZGLFrameBuffer* frameBuffer) { removeEntry(m_frameBuffers, frameBuffer); }
uint64_t ZGLStateManager::registeredTextureCount() { return entryCount(m_textures); }
uint64_t ZGLStateManager::registeredModelCount() { return entryCount(m_models); }
uint64_t ZGLStateManager::registeredEffectCount() { return entryCount(m_effects); }
uint64_t ZGLStateManager::registeredFrameBufferCount() { return entryCount(m_frameBuffers); }

int32_t ZGLStateManager::unbindFrameBuffer() {
  m_frameBuffer = nullptr;
  return bindDefaultFrameBuffer();
}

void ZGLStateManager::queueRelease(ZObject* object) {
  if (!object) return;
  Lock lock(m_mutex);
  m_pendingReleases->addObject(object);
}

uint64_t ZGLStateManager::closeFrameReleases() {
  Lock lock(m_mutex);
  const uint64_t frame = ++m_lastFrame;
  if (m_pendingReleases->count() > 0) {
    m_batchQueue->addObject(m_pendingReleases);
    m_batchFrames.append(frame);
    m_pendingReleases = ZMutableArray::create();
  }
  return frame;
}

void ZGLStateManager::releaseFrameBatch(uint64_t frameHandle) {
  // The last release of a batched object may be the last reference to this
  // manager: it stays alive until the mutex is unlocked.
  ZSmartPtr<ZGLStateManager> keepAlive(this);
  Lock lock(m_mutex);
  // Dropped after the queue is consistent again, still under the (recursive)
  // mutex: the destructors of device objects unregister them, and no walk may
  // see them half gone.
  ZSmartPtr<ZObject> batch;
  for (uint64_t index = 0; index < m_batchFrames.count(); ++index) {
    if (m_batchFrames[index] == frameHandle) {
      batch = m_batchQueue->objectAtIndex(index);
      m_batchFrames.removeAtIndex(index);
      m_batchQueue->removeObjectAtIndex(index);
      return;
    }
  }
}

uint64_t ZGLStateManager::pendingReleaseCount() {
  Lock lock(m_mutex);
  return m_pendingReleases->count();
}

uint64_t ZGLStateManager::queuedBatchCount() {
  Lock lock(m_mutex);
  return m_batchQueue->count();
}
