#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLModel.h"
#include "graphics2d/ZBitmap.h"
#include "tests/graphics/BackendTestSupport.h"

namespace backend_test {
namespace {

using Calls = std::vector<std::string>;

// What the class registry creates for back-end type 3 in these tests. The
// shared registry holds the real Metal back end (every program that uses the
// state manager links it), so the stand-in lives in a registry of its own.
class StandInMetalStateManager final : public RecordingStateManager {
 public:
  static constexpr char kClassName[] = "ZGLMetalStateManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<StandInMetalStateManager, RecordingStateManager>(this, name);
  }
};

ZSmartPtr<ZClassFactory> standInRegistry() {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::create();
  registry->registerImplementation(
      StandInMetalStateManager::kClassName, ZGLStateManager::kClassName,
      []() -> ZObject* { return new StandInMetalStateManager(); }, 1);
  return registry;
}

class StateManagerTest : public ::testing::Test {
 protected:
  ZSmartPtr<RecordingStateManager> m_manager = RecordingStateManager::create();
  BackendLog& log() { return m_manager->log(); }
};

// --- The graphics context.

TEST(ZGLContextTest, AFreshContextHoldsTheFreshAttributeRecord) {
  const ZSmartPtr<ZGLContext> context = ZGLContext::create();
  const ZGLContextAttributes& a = context->attributes();
  EXPECT_EQ(a.backendType, 0);
  EXPECT_EQ(a.integer2, 0);
  EXPECT_EQ(a.integer3, 0);
  EXPECT_EQ(a.integer4, 0);
  EXPECT_EQ(a.integer5, 1);
  EXPECT_EQ(a.flag1, 0);
  EXPECT_EQ(a.flag2, 0);
  EXPECT_EQ(a.flag3, 0);
  EXPECT_EQ(a.flag4, 0);
  EXPECT_EQ(a.contentScale, 1.0f);
  EXPECT_EQ(a.imageScale, 1.0f);
  EXPECT_EQ(a.textScale, 1.0f);
}

TEST(ZGLContextTest, SetAttributesCopiesTheWholeRecord) {
  // The values a viewer's Metal view sets, with distinct scales so that no
  // field can stand in for another.
  ZGLContextAttributes given;
  given.backendType = 3;
  given.integer2 = 2;
  given.integer3 = 0;
  given.integer4 = 0;
  given.integer5 = 1;
  given.flag4 = 1;
  given.contentScale = 2.0f;
  given.imageScale = 3.0f;
  given.textScale = 4.0f;
  const ZSmartPtr<ZGLContext> context = ZGLContext::create();
  context->setAttributes(given);
  const ZGLContextAttributes& a = context->attributes();
  EXPECT_EQ(a.backendType, 3);
  EXPECT_EQ(context->backendType(), 3);
  EXPECT_EQ(a.integer2, 2);
  EXPECT_EQ(a.integer5, 1);
  EXPECT_EQ(a.flag1 + a.flag2 + a.flag3, 0);
  EXPECT_EQ(a.flag4, 1);
  EXPECT_EQ(a.contentScale, 2.0f);
  EXPECT_EQ(a.imageScale, 3.0f);
  EXPECT_EQ(a.textScale, 4.0f);
  // The base lock does nothing, so nesting it is harmless.
  context->lock();
  context->lock();
  context->unlock();
  context->unlock();
}

// --- Creating the state manager by back-end type.

TEST(ZGLStateManagerFactoryTest, TypeThreeCreatesTheMetalClassGivenTheContextAndReset) {
  const ZSmartPtr<ZGLContext> context = ZGLContext::create();
  ZGLContextAttributes attributes;
  attributes.backendType = 3;
  context->setAttributes(attributes);
  const ZSmartPtr<ZGLStateManager> manager =
      ZGLStateManager::createStateManager(context.get(), standInRegistry().get());
  ASSERT_TRUE(manager);
  EXPECT_STREQ(manager->className(), "ZGLMetalStateManager");
  EXPECT_EQ(manager->context(), context.get());
  auto* recording = static_cast<RecordingStateManager*>(manager.get());
  EXPECT_EQ(recording->log().calls, (Calls{"setContext", "resetState"}));
}

TEST(ZGLStateManagerFactoryTest, TypesWithoutARegisteredClassOrOutsideTheTableGiveNoManager) {
  const struct {
    int32_t type;
    const char* className;
  } cases[] = {{0, "ZGLOpenGLStateManager"},
               {1, "ZGLDirectX9StateManager"},
               {2, "ZGLDirectX11StateManager"},
               {7, nullptr},
               {-1, nullptr}};
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLContext> context = ZGLContext::create();
    ZGLContextAttributes attributes;
    attributes.backendType = c.type;
    context->setAttributes(attributes);
    EXPECT_FALSE(ZGLStateManager::createStateManager(context.get(), standInRegistry().get())) << "type " << c.type;
    const char* name = ZGLStateManager::classNameForBackendType(c.type);
    if (c.className) {
      EXPECT_STREQ(name, c.className) << "type " << c.type;
    } else {
      EXPECT_EQ(name, nullptr) << "type " << c.type;
    }
  }
  EXPECT_STREQ(ZGLStateManager::classNameForBackendType(3), "ZGLMetalStateManager");
  EXPECT_FALSE(ZGLStateManager::createStateManager(nullptr));
}

// --- Registries.

TEST_F(StateManagerTest, RegistriesAddOnceRemoveTheFirstEqualEntryAndIgnoreAbsentOnes) {
  // Unbound objects: only the test registers them, so only the test removes
  // them.
  const ZSmartPtr<ZGLTexture> texture = m_manager->createTexture();
  const ZSmartPtr<ZGLTexture> otherTexture = m_manager->createTexture();
  const ZSmartPtr<ZGLModel> model = ZGLModel::create(ZGLModelSettings{}, nullptr, 0, nullptr, 0);
  const ZSmartPtr<ZGLModel> otherModel = ZGLModel::create(ZGLModelSettings{}, nullptr, 0, nullptr, 0);
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, nullptr);
  const ZSmartPtr<ZGLEffect> otherEffect = ZGLEffect::create(2, nullptr);
  const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->createFrameBuffer(false, false);
  const ZSmartPtr<ZGLFrameBuffer> otherFrameBuffer = m_manager->createFrameBuffer(false, false);

  struct Registry {
    const char* kind;
    std::function<void()> add;
    std::function<void()> remove;
    std::function<void()> removeOther;
    std::function<uint64_t()> count;
  };
  ZGLStateManager* m = m_manager.get();
  const Registry registries[] = {
      {"textures", [&] { m->registerTexture(texture.get()); }, [&] { m->unregisterTexture(texture.get()); },
       [&] { m->unregisterTexture(otherTexture.get()); }, [&] { return m->registeredTextureCount(); }},
      {"models", [&] { m->registerModel(model.get()); }, [&] { m->unregisterModel(model.get()); },
       [&] { m->unregisterModel(otherModel.get()); }, [&] { return m->registeredModelCount(); }},
      {"effects", [&] { m->registerEffect(effect.get()); }, [&] { m->unregisterEffect(effect.get()); },
       [&] { m->unregisterEffect(otherEffect.get()); }, [&] { return m->registeredEffectCount(); }},
      {"frame buffers", [&] { m->registerFrameBuffer(frameBuffer.get()); },
       [&] { m->unregisterFrameBuffer(frameBuffer.get()); }, [&] { m->unregisterFrameBuffer(otherFrameBuffer.get()); },
       [&] { return m->registeredFrameBufferCount(); }},
  };
  for (const Registry& r : registries) {
    EXPECT_EQ(r.count(), 0u) << r.kind;
    r.add();
    EXPECT_EQ(r.count(), 1u) << r.kind;
    r.removeOther();
    EXPECT_EQ(r.count(), 1u) << r.kind << ": removing an absent entry changes nothing";
    r.add();
    r.remove();
    EXPECT_EQ(r.count(), 1u) << r.kind << ": one removal takes one entry";
    r.remove();
    EXPECT_EQ(r.count(), 0u) << r.kind;
    r.remove();
    EXPECT_EQ(r.count(), 0u) << r.kind;
  }
}

// --- Creation functions.

TEST_F(StateManagerTest, TexturesAreBoundAndRegisteredExactlyOnceUntilTheyGo) {
  {
    const ZSmartPtr<ZGLTexture> texture = m_manager->newTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->stateManager(), m_manager.get());
    EXPECT_EQ(m_manager->registeredTextureCount(), 1u);
    // Binding to the same manager again does not register it twice.
    texture->setStateManager(m_manager.get());
    EXPECT_EQ(m_manager->registeredTextureCount(), 1u);
  }
  EXPECT_EQ(m_manager->registeredTextureCount(), 0u);
}

TEST_F(StateManagerTest, TextureCreationFunctionsRunTheirStepsInOrder) {
  const ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatRGBA32, nullptr);
  const struct {
    const char* function;
    std::function<ZSmartPtr<ZGLTexture>(ZGLStateManager*)> make;
    int32_t renderTargetAnswer;
    bool made;
    Calls calls;
    int32_t filter;
  } cases[] = {
      {"newTexture", [](ZGLStateManager* m) { return m->newTexture(); }, 0, true, {"createTexture"}, 1},
      {"newTextureWithFilter",
       [](ZGLStateManager* m) { return m->newTextureWithFilter(0); },
       0,
       true,
       {"createTexture", "texture.setFilter 0"},
       0},
      {"newTextureFromBitmap",
       [&](ZGLStateManager* m) { return m->newTextureFromBitmap(bitmap.get(), 0); },
       0,
       true,
       {"createTexture", "texture.setFilter 0", "texture.setBitmap bitmap"},
       0},
      {"newRenderTargetTexture",
       [](ZGLStateManager* m) {
         return m->newRenderTargetTexture({64, 32});
       },
       0,
       true,
       {"createTexture", "texture.initRenderTarget 64x32"},
       1},
      {"newRenderTargetTexture failing",
       [](ZGLStateManager* m) {
         return m->newRenderTargetTexture({64, 32});
       },
       -1,
       false,
       {"createTexture", "texture.initRenderTarget 64x32"},
       1},
      {"newRenderTargetTextureWithFilter failing",
       [](ZGLStateManager* m) {
         return m->newRenderTargetTextureWithFilter({8, 4}, 0);
       },
       -1,
       true,
       {"createTexture", "texture.setFilter 0", "texture.initRenderTarget 8x4"},
       0},
  };
  for (const auto& c : cases) {
    log().clear();
    log().textureRenderTarget = c.renderTargetAnswer;
    const ZSmartPtr<ZGLTexture> texture = c.make(m_manager.get());
    EXPECT_EQ(log().calls, c.calls) << c.function;
    EXPECT_EQ(static_cast<bool>(texture), c.made) << c.function;
    // A texture that was not handed out has left the registry again.
    EXPECT_EQ(m_manager->registeredTextureCount(), c.made ? 1u : 0u) << c.function;
    if (texture) {
      EXPECT_EQ(texture->stateManager(), m_manager.get()) << c.function;
      EXPECT_EQ(texture->filter(), c.filter) << c.function;
    }
  }
}

TEST_F(StateManagerTest, FrameBuffersAreMadeWithTheirFlagsBoundRegisteredAndInitialised) {
  for (const int32_t initAnswer : {0, -1}) {
    log().clear();
    log().frameBufferInit = initAnswer;
    const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(true, false);
    EXPECT_EQ(log().calls, (Calls{"createFrameBuffer 1 0", "frameBuffer.init 1 0"}));
    if (initAnswer == 0) {
      ASSERT_TRUE(frameBuffer);
      EXPECT_EQ(frameBuffer->stateManager(), m_manager.get());
      EXPECT_EQ(m_manager->registeredFrameBufferCount(), 1u);
    } else {
      EXPECT_FALSE(frameBuffer) << "a frame buffer that could not be set up is not handed out";
      EXPECT_EQ(m_manager->registeredFrameBufferCount(), 0u);
    }
  }
}

TEST_F(StateManagerTest, VertexBuffersAreBoundAndInitialisedButJoinNoRegistry) {
  const ZGLModelSettings settings;
  const float vertices[6] = {};
  const uint16_t indices[3] = {0, 1, 2};
  for (const int32_t initAnswer : {0, -1}) {
    log().clear();
    log().vertexBufferInit = initAnswer;
    const ZSmartPtr<ZGLVertexBuffer> buffer = m_manager->newVertexBuffer(&settings, vertices, 6, indices, 3);
    EXPECT_EQ(log().calls, (Calls{"createVertexBuffer", "vertexBuffer.init 6 3"}));
    EXPECT_EQ(static_cast<bool>(buffer), initAnswer == 0);
    if (buffer) {
      EXPECT_EQ(buffer->stateManager(), m_manager.get());
      EXPECT_EQ(buffer->layout(), &settings);
    }
    EXPECT_EQ(m_manager->registeredTextureCount() + m_manager->registeredModelCount() +
                  m_manager->registeredFrameBufferCount() + m_manager->registeredEffectCount(),
              0u);
  }
}

TEST_F(StateManagerTest, ProgramCreationFunctionsCallTheirInitFormAndGiveNothingWhenItFails) {
  const ZSmartPtr<ZString> vertex = ZString::createWithUTF8String("v");
  const ZSmartPtr<ZString> fragment = ZString::createWithUTF8String("f");
  const struct {
    const char* function;
    std::function<ZSmartPtr<ZGLProgram>(ZGLStateManager*)> make;
    const char* init;
  } cases[] = {
      {"newProgramFromSources",
       [&](ZGLStateManager* m) { return m->newProgramFromSources(vertex.get(), fragment.get()); },
       "program.initFromSources v|f"},
      {"newProgramFromByteCode",
       [](ZGLStateManager* m) { return m->newProgramFromByteCode(nullptr, nullptr, nullptr); },
       "program.initFromByteCode"},
      {"newProgramFromSource", [&](ZGLStateManager* m) { return m->newProgramFromSource(vertex.get()); },
       "program.initFromSource v"},
      {"newProgramFromFunctionNames",
       [&](ZGLStateManager* m) { return m->newProgramFromFunctionNames(vertex.get(), fragment.get(), nullptr); },
       "program.initFromFunctionNames v f"},
      {"newProgramFromLibrary",
       [&](ZGLStateManager* m) { return m->newProgramFromLibrary(nullptr, vertex.get(), fragment.get(), nullptr); },
       "program.initFromLibrary v f"},
  };
  for (const auto& c : cases) {
    for (const int32_t initAnswer : {0, -1}) {
      log().clear();
      log().programInit = initAnswer;
      const ZSmartPtr<ZGLProgram> program = c.make(m_manager.get());
      EXPECT_EQ(log().calls, (Calls{"createProgram", c.init})) << c.function;
      EXPECT_EQ(static_cast<bool>(program), initAnswer == 0) << c.function;
      if (program) {
        EXPECT_EQ(program->stateManager(), m_manager.get()) << c.function;
      }
    }
  }
}

// --- The current frame buffer.

TEST_F(StateManagerTest, SetFrameBufferBindsOnlyWhatChanges) {
  const ZSmartPtr<ZGLFrameBuffer> first = m_manager->newFrameBuffer(false, false);
  const ZSmartPtr<ZGLFrameBuffer> second = m_manager->newFrameBuffer(false, false);
  ZGLFrameBuffer* none = nullptr;
  // Each row runs after the rows above it.
  const struct {
    const char* step;
    ZGLFrameBuffer* frameBuffer;
    Calls binds;
    ZGLFrameBuffer* current;
  } steps[] = {
      {"null while none is current", none, {}, nullptr},
      {"a first frame buffer", first.get(), {"bindFrameBuffer frameBuffer1"}, first.get()},
      {"the current one again", first.get(), {}, first.get()},
      {"another one", second.get(), {"bindFrameBuffer frameBuffer2"}, second.get()},
      {"null while one is current", none, {"bindDefaultFrameBuffer"}, nullptr},
      {"null again", none, {}, nullptr},
  };
  for (const auto& s : steps) {
    log().clear();
    EXPECT_EQ(m_manager->setFrameBuffer(s.frameBuffer), 0) << s.step;
    EXPECT_EQ(log().calls, s.binds) << s.step;
    EXPECT_EQ(m_manager->currentFrameBuffer(), s.current) << s.step;
  }
}

TEST_F(StateManagerTest, UnbindFrameBufferDropsTheCurrentOneAndBindsTheDefaultTarget) {
  ZGLFrameBuffer* raw = nullptr;
  {
    const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(false, false);
    raw = frameBuffer.get();
    m_manager->setFrameBuffer(frameBuffer.get());
  }
  EXPECT_EQ(m_manager->currentFrameBuffer(), raw) << "the manager keeps the current frame buffer";
  log().clear();
  EXPECT_EQ(m_manager->unbindFrameBuffer(), 0);
  EXPECT_EQ(log().calls, (Calls{"bindDefaultFrameBuffer"}));
  EXPECT_EQ(m_manager->currentFrameBuffer(), nullptr);
  EXPECT_EQ(m_manager->registeredFrameBufferCount(), 0u) << "its last reference went with it";
}

TEST_F(StateManagerTest, ResetStateDropsTheCurrentFrameBufferWithoutBinding) {
  const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(false, false);
  m_manager->setFrameBuffer(frameBuffer.get());
  log().clear();
  m_manager->resetState();
  EXPECT_EQ(log().calls, (Calls{"resetState"}));
  EXPECT_EQ(m_manager->currentFrameBuffer(), nullptr);
}

// --- Frame buffers and their texture.

TEST_F(StateManagerTest, SetTextureDetachesTheOldTextureFirstAndKeepsItWhenThatFails) {
  const ZSmartPtr<ZGLTexture> a = m_manager->newTexture();
  const ZSmartPtr<ZGLTexture> b = m_manager->newTexture();
  static_cast<RecordingTexture*>(a.get())->setName("A");
  static_cast<RecordingTexture*>(b.get())->setName("B");
  ZGLTexture* none = nullptr;
  const struct {
    const char* step;
    ZGLTexture* attached;
    ZGLTexture* given;
    int32_t detachAnswer;
    int32_t attachAnswer;
    int32_t result;
    Calls calls;
    ZGLTexture* kept;
  } cases[] = {
      {"first texture", none, a.get(), 0, 0, 0, {"frameBuffer.attach A"}, a.get()},
      {"first texture, attach fails", none, a.get(), 0, -5, -5, {"frameBuffer.attach A"}, a.get()},
      {"replacing", a.get(), b.get(), 0, 0, 0, {"frameBuffer.detach A", "frameBuffer.attach B"}, b.get()},
      {"replacing, detach fails", a.get(), b.get(), -3, 0, -3, {"frameBuffer.detach A"}, a.get()},
      {"null", a.get(), none, 0, 0, 0, {"frameBuffer.detach A"}, nullptr},
      {"null, detach fails", a.get(), none, -3, 0, -3, {"frameBuffer.detach A"}, a.get()},
      {"null on an empty frame buffer", none, none, 0, 0, 0, {}, nullptr},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(false, false);
    log().frameBufferAttach = 0;
    log().frameBufferDetach = 0;
    frameBuffer->setTexture(c.attached);
    log().clear();
    log().frameBufferAttach = c.attachAnswer;
    log().frameBufferDetach = c.detachAnswer;
    EXPECT_EQ(frameBuffer->setTexture(c.given), c.result) << c.step;
    EXPECT_EQ(log().calls, c.calls) << c.step;
    EXPECT_EQ(frameBuffer->texture(), c.kept) << c.step;
  }
}

TEST_F(StateManagerTest, AFrameBufferReleasesItsTextureAndLeavesTheRegistryWhenItGoes) {
  ZGLTexture* raw = nullptr;
  {
    const ZSmartPtr<ZGLFrameBuffer> frameBuffer = m_manager->newFrameBuffer(false, false);
    const ZSmartPtr<ZGLTexture> texture = m_manager->newTexture();
    raw = texture.get();
    frameBuffer->setTexture(texture.get());
    EXPECT_EQ(raw->retainCount(), 2);
  }
  EXPECT_EQ(m_manager->registeredFrameBufferCount(), 0u);
  EXPECT_EQ(m_manager->registeredTextureCount(), 0u) << "the texture went with the frame buffer";
  EXPECT_EQ(m_manager->retainCount(), 1) << "every device object released the manager";
}

// --- Base behaviour of the contract.

// Device objects that implement nothing: what the base answers.
class BareTexture final : public ZGLTexture {};
class BareFrameBuffer final : public ZGLFrameBuffer {};
class BareProgram final : public ZGLProgram {};

class BareVertexBuffer final : public ZGLVertexBuffer {
 public:
  int32_t bindVertices() override {
    calls.push_back("bindVertices");
    return verticesAnswer;
  }
  int32_t bindIndices() override {
    calls.push_back("bindIndices");
    return 0;
  }
  Calls calls;
  int32_t verticesAnswer = 0;
};

TEST(ZGLDeviceObjectTest, ATextureStartsEmptyAndTheBaseLeavesTheBackEndsWorkUndone) {
  const ZSmartPtr<BareTexture> texture = zNew<BareTexture>();
  EXPECT_EQ(texture->pixelFormat(), 0);
  EXPECT_EQ(texture->filter(), 1);
  EXPECT_EQ(texture->size().width, 0);
  EXPECT_EQ(texture->size().height, 0);
  EXPECT_FALSE(texture->hasContent());
  EXPECT_EQ(texture->isFlipped(), 0);
  texture->setPixelFormat(2);
  texture->setFilter(0);
  EXPECT_EQ(texture->pixelFormat(), 2);
  EXPECT_EQ(texture->filter(), 0);
  const uint32_t pixel = 0;
  const int32_t notImplemented[] = {
      texture->initRenderTarget({1, 1}),
      texture->setBitmap(nullptr),
      texture->createWithPixels(&pixel, {1, 1}, 0, 4, false),
      texture->updatePixels(&pixel, {1, 1}, 0, 4, false),
      texture->updateRegion(&pixel, {0, 0, 1, 1}, 0, 4, false),
      texture->reloadDeviceResources(),
      texture->releaseDeviceResources(),
      texture->restoreDeviceResources(),
      texture->releaseDeviceObjects(),
  };
  for (const int32_t answer : notImplemented) EXPECT_EQ(answer, kZResultNotImplemented);
  EXPECT_FALSE(texture->hasContent());

  const ZSmartPtr<BareFrameBuffer> frameBuffer = zNew<BareFrameBuffer>();
  EXPECT_EQ(frameBuffer->init(true, true), kZResultNotImplemented);
  EXPECT_EQ(frameBuffer->attachTexture(texture.get()), kZResultNotImplemented);
  EXPECT_EQ(frameBuffer->detachTexture(texture.get()), kZResultNotImplemented);
}

TEST(ZGLDeviceObjectTest, BindIsBindVerticesThenBindIndicesAndStopsAtAFailure) {
  const ZSmartPtr<BareVertexBuffer> buffer = zNew<BareVertexBuffer>();
  EXPECT_EQ(buffer->bind(), 0);
  EXPECT_EQ(buffer->calls, (Calls{"bindVertices", "bindIndices"}));
  buffer->calls.clear();
  buffer->verticesAnswer = -1;
  EXPECT_EQ(buffer->bind(), -1);
  EXPECT_EQ(buffer->calls, (Calls{"bindVertices"}));
  EXPECT_EQ(buffer->reloadDeviceResources(nullptr, 0, nullptr, 0), kZResultNotImplemented);
  EXPECT_EQ(buffer->releaseDeviceResources(), kZResultNotImplemented);
  EXPECT_EQ(buffer->restoreDeviceResources(), kZResultNotImplemented);
}

TEST(ZGLDeviceObjectTest, AnAbsentUniformHasSlotMinusOneAndEverySetterGivenItAnswersZero) {
  const ZSmartPtr<BareProgram> program = zNew<BareProgram>();
  const ZGLUniformLocation absent = program->uniformLocation("u_missing");
  EXPECT_EQ(absent.slot, -1);
  EXPECT_EQ(absent.reserved, 0);
  EXPECT_EQ(absent.stage, 0);
  ZGLUniformLocation present;
  present.slot = 0;
  const float values[16] = {};
  const struct {
    const char* setter;
    std::function<int32_t(const ZGLUniformLocation&)> set;
  } setters[] = {
      {"setMatrix4Uniform", [&](const ZGLUniformLocation& l) { return program->setMatrix4Uniform(l, values); }},
      {"setMatrix3Uniform", [&](const ZGLUniformLocation& l) { return program->setMatrix3Uniform(l, values); }},
      {"setVector4Uniform", [&](const ZGLUniformLocation& l) { return program->setVector4Uniform(l, 1, 2, 3, 4); }},
      {"setVector4ArrayUniform",
       [&](const ZGLUniformLocation& l) { return program->setVector4ArrayUniform(l, values, 2); }},
      {"setVector2Uniform", [&](const ZGLUniformLocation& l) { return program->setVector2Uniform(l, 1, 2); }},
      {"setVector2ArrayUniform",
       [&](const ZGLUniformLocation& l) { return program->setVector2ArrayUniform(l, values, 2); }},
      {"setIntUniform", [&](const ZGLUniformLocation& l) { return program->setIntUniform(l, 7); }},
      {"setFloatUniform", [&](const ZGLUniformLocation& l) { return program->setFloatUniform(l, 0.5f); }},
      {"setFloatArrayUniform",
       [&](const ZGLUniformLocation& l) { return program->setFloatArrayUniform(l, values, 3); }},
      {"bindTexture", [&](const ZGLUniformLocation& l) { return program->bindTexture(l, nullptr, 0); }},
  };
  for (const auto& s : setters) {
    EXPECT_EQ(s.set(absent), 0) << s.setter;
    EXPECT_EQ(s.set(present), kZResultNotImplemented) << s.setter << ": a present uniform needs the back end";
  }
}

TEST_F(StateManagerTest, TheBaseAnswersForWhatOnlyABackEndDoes) {
  EXPECT_EQ(m_manager->beginFrame(1), 0);
  EXPECT_EQ(log().calls, (Calls{"beginDrawableFrame"}));
  log().clear();
  EXPECT_EQ(m_manager->beginFrame(0), kZResultNotImplemented) << "the off-screen frame is the back end's";
  EXPECT_EQ(log().calls, Calls{});
  EXPECT_EQ(m_manager->clear(0), 0);
  EXPECT_EQ(m_manager->clear(kZGLClearColor), kZResultNotImplemented);
  uint32_t pixel = 0;
  EXPECT_EQ(m_manager->readPixels(0, 0, 1, 1, &pixel, 0), kZResultNotImplemented);

  const ZGLMatrix projection = m_manager->makeProjectionForRect({10, 20, 300, 400});
  EXPECT_EQ(ZGLMatrix::differs(projection, makeOrthoMatrix4(10, 310, 20, 420, -1, 1)), 0);
  const ZGLMatrix ortho = m_manager->makeOrthoProjection(0, 4, 0, 2, -3, 3);
  EXPECT_EQ(ZGLMatrix::differs(ortho, makeOrthoMatrix4(0, 4, 0, 2, -3, 3)), 0);
  EXPECT_EQ(ZGLMatrix::differs(m_manager->makeViewMatrix(), makeIdentityMatrix4()), 0);
}

// --- Walks over the registries.

// A manager with one object of each kind, registered as the engine does it.
class WalkTest : public StateManagerTest {
 protected:
  void SetUp() override {
    m_texture = m_manager->newTexture();
    static_cast<RecordingTexture*>(m_texture.get())->setName("T");
    m_model = ZGLModel::create(ZGLModelSettings{}, kVertices, 3, kIndices, 3);
    ASSERT_TRUE(m_model->prepare(m_manager.get()));
    static_cast<RecordingVertexBuffer*>(m_model->vertexBuffer())->setName("V");
    m_effect = ZGLEffect::create(
        1, ZGLEffectTypedNames::create(name("v").get(), name("f").get(), ZDictionary::create().get()).get());
    ASSERT_TRUE(m_effect->prepare(m_manager.get()));
    static_cast<RecordingProgram*>(m_effect->program())->setName("P");
    m_frameBuffer = m_manager->newFrameBuffer(false, false);
    static_cast<RecordingFrameBuffer*>(m_frameBuffer.get())->setName("F");
    log().clear();
  }

  static ZSmartPtr<ZString> name(const char* text) { return ZString::createWithUTF8String(text); }

  static constexpr float kVertices[3] = {1, 2, 3};
  static constexpr uint16_t kIndices[3] = {0, 1, 2};
  ZSmartPtr<ZGLTexture> m_texture;
  ZSmartPtr<ZGLModel> m_model;
  ZSmartPtr<ZGLEffect> m_effect;
  ZSmartPtr<ZGLFrameBuffer> m_frameBuffer;
};

TEST_F(WalkTest, ReleaseAllGivesUpEveryDeviceObjectInOrderThenResets) {
  m_manager->setFrameBuffer(m_frameBuffer.get());
  log().clear();
  m_manager->releaseAll();
  EXPECT_EQ(log().calls, (Calls{"texture.releaseDeviceObjects T", "vertexBuffer.releaseDeviceObjects V",
                                "program.releaseDeviceObjects P", "frameBuffer.releaseDeviceObjects F", "resetState"}));
  EXPECT_EQ(m_manager->currentFrameBuffer(), nullptr);
}

TEST_F(WalkTest, DeviceLossWalksVisitTheKindsInTheirOrder) {
  m_manager->releaseDeviceResources();
  EXPECT_EQ(log().calls, (Calls{"vertexBuffer.releaseDeviceObjects V", "program.releaseDeviceObjects P",
                                "frameBuffer.releaseDeviceResources F", "texture.releaseDeviceResources T"}));
  log().clear();
  ZGLVertexBuffer* oldBuffer = m_model->vertexBuffer();
  ZGLProgram* oldProgram = m_effect->program();
  m_manager->restoreDeviceResources();
  // Metal models and effects rebuild their buffer and program.
  const Calls restored = {"createVertexBuffer", "vertexBuffer.init 3 3", "createProgram",
                          "program.initFromFunctionNames v f"};
  ASSERT_GE(log().calls.size(), restored.size());
  EXPECT_EQ(Calls(log().calls.begin(), log().calls.begin() + restored.size()), restored);
  EXPECT_EQ(log().calls.back(), "frameBuffer.restoreDeviceResources F");
  const Calls tail = {log().calls.end()[-2], log().calls.end()[-1]};
  EXPECT_EQ(tail, (Calls{"texture.restoreDeviceResources T", "frameBuffer.restoreDeviceResources F"}));
  EXPECT_NE(m_model->vertexBuffer(), oldBuffer);
  EXPECT_NE(m_effect->program(), oldProgram);
  EXPECT_EQ(m_manager->registeredModelCount(), 1u) << "restoring does not register the model again";
  EXPECT_EQ(m_manager->registeredEffectCount(), 1u) << "restoring does not register the effect again";
}

TEST_F(WalkTest, ReloadResourcesVisitsTheNamedKindsAndStopsAtTheFirstFailure) {
  const struct {
    const char* name;
    int32_t mask;
    int32_t textureAnswer;
    int32_t vertexBufferAnswer;
    int32_t result;
    Calls calls;
  } cases[] = {
      {"nothing", 0, 0, 0, 0, {}},
      {"textures", kZGLReloadTextures, 0, 0, 0, {"texture.reloadDeviceResources T"}},
      {"models", kZGLReloadModels, 0, 0, 0, {"vertexBuffer.reloadDeviceResources V 3 3"}},
      {"effects", kZGLReloadEffects, 0, 0, 0, {"program.reloadFromFunctionNames v f"}},
      {"all",
       7,
       0,
       0,
       0,
       {"texture.reloadDeviceResources T", "vertexBuffer.reloadDeviceResources V 3 3",
        "program.reloadFromFunctionNames v f"}},
      {"a texture fails", 7, -7, 0, -7, {"texture.reloadDeviceResources T"}},
      {"a model fails", 7, 0, -2, -2, {"texture.reloadDeviceResources T", "vertexBuffer.reloadDeviceResources V 3 3"}},
  };
  for (const auto& c : cases) {
    log().textureReload = c.textureAnswer;
    log().vertexBufferReload = c.vertexBufferAnswer;
    log().clear();
    EXPECT_EQ(m_manager->reloadResources(c.mask), c.result) << c.name;
    Calls calls;
    for (const std::string& call : log().calls)
      if (call.rfind("program.uniformLocation", 0) != 0) calls.push_back(call);
    EXPECT_EQ(calls, c.calls) << c.name;
  }
  // The model hands its own arrays to the buffer.
  auto* buffer = static_cast<RecordingVertexBuffer*>(m_model->vertexBuffer());
  EXPECT_EQ(buffer->m_reloadedVertices, m_model->vertices());
  EXPECT_EQ(buffer->m_reloadedIndices, m_model->indices());
}

TEST_F(WalkTest, AModelWithoutVertexBufferStopsTheReloadWithMinusOne) {
  const ZSmartPtr<ZGLModel> unprepared = ZGLModel::create(ZGLModelSettings{}, nullptr, 0, nullptr, 0);
  m_manager->registerModel(unprepared.get());
  EXPECT_EQ(m_manager->reloadResources(kZGLReloadModels), -1);
  m_manager->unregisterModel(unprepared.get());
}

TEST_F(WalkTest, WalksHoldTheMutexThroughout) {
  bool otherThreadGotIt = true;
  log().onTextureReload = [&] {
    otherThreadGotIt = std::async(std::launch::async, [this] {
                         const bool locked = m_manager->mutex().tryLock();
                         if (locked) m_manager->mutex().unlock();
                         return locked;
                       }).get();
  };
  m_manager->reloadResources(kZGLReloadTextures);
  EXPECT_FALSE(otherThreadGotIt);
}

// --- Deferred releases.

class DeferredReleaseTest : public StateManagerTest {
 protected:
  // A new object handed to the queue; the queue holds the only reference.
  void queueOne() { m_manager->queueRelease(zNew<Releasable>(&m_destroyed).get()); }

  std::atomic<int> m_destroyed{0};
};

TEST_F(DeferredReleaseTest, AFrameWithoutReleasesQueuesNoBatch) {
  m_manager->endFrame(0);
  EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
  m_manager->completeFrame(0);
  EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
}

TEST_F(DeferredReleaseTest, AQueuedObjectLivesUntilItsFrameHasCompleted) {
  queueOne();
  m_manager->queueRelease(nullptr);
  EXPECT_EQ(m_manager->pendingReleaseCount(), 1u);
  EXPECT_EQ(m_destroyed, 0);
  m_manager->endFrame(0);
  EXPECT_EQ(m_manager->pendingReleaseCount(), 0u);
  EXPECT_EQ(m_manager->queuedBatchCount(), 1u);
  EXPECT_EQ(m_destroyed, 0);
  m_manager->completeFrame(0);
  EXPECT_EQ(m_destroyed, 1);
  EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
}

TEST_F(DeferredReleaseTest, ALateCompletionOfAFrameWithoutReleasesFreesNothingOfTheNextFrame) {
  // Frame 1 queues nothing; frame 2 queues an object and ends before frame
  // 1's completion arrives.
  m_manager->endFrame(0);
  queueOne();
  m_manager->endFrame(0);
  m_manager->completeFrame(0);
  EXPECT_EQ(m_destroyed, 0) << "frame 2 may still be drawing with it";
  m_manager->completeFrame(1);
  EXPECT_EQ(m_destroyed, 1);
}

TEST_F(DeferredReleaseTest, EachCompletionReleasesExactlyItsOwnFramesBatch) {
  queueOne();
  m_manager->endFrame(0);
  queueOne();
  queueOne();
  m_manager->endFrame(0);
  queueOne();  // Belongs to the frame being encoded.
  EXPECT_EQ(m_manager->queuedBatchCount(), 2u);
  m_manager->completeFrame(1);
  EXPECT_EQ(m_destroyed, 2);
  m_manager->completeFrame(1);
  EXPECT_EQ(m_destroyed, 2) << "a completion runs its release once";
  m_manager->releaseFrameBatch(0);
  EXPECT_EQ(m_destroyed, 2);
  m_manager->completeFrame(0);
  EXPECT_EQ(m_destroyed, 3);
  EXPECT_EQ(m_manager->pendingReleaseCount(), 1u);
  m_manager->endFrame(0);
  m_manager->completeFrame(2);
  EXPECT_EQ(m_destroyed, 4);
}

TEST_F(DeferredReleaseTest, ABatchedTextureLeavesTheRegistryWhenItsFrameCompletes) {
  {
    const ZSmartPtr<ZGLTexture> texture = m_manager->newTexture();
    m_manager->queueRelease(texture.get());
  }
  m_manager->endFrame(0);
  EXPECT_EQ(m_manager->registeredTextureCount(), 1u);
  m_manager->completeFrame(0);
  EXPECT_EQ(m_manager->registeredTextureCount(), 0u);
}

TEST_F(DeferredReleaseTest, CompletionsOnAnotherThreadWhileTheMainThreadQueuesReleases) {
  constexpr uint64_t kFrames = 2000;
  std::mutex handlesMutex;
  std::condition_variable handlesChanged;
  std::vector<uint64_t> handles;
  bool finished = false;
  std::thread completions([&] {
    size_t next = 0;
    for (;;) {
      uint64_t handle = 0;
      {
        std::unique_lock<std::mutex> lock(handlesMutex);
        handlesChanged.wait(lock, [&] { return next < handles.size() || finished; });
        if (next == handles.size()) return;
        handle = handles[next++];
      }
      m_manager->releaseFrameBatch(handle);
    }
  });
  uint64_t queued = 0;
  for (uint64_t frame = 0; frame < kFrames; ++frame) {
    // Every third frame queues nothing.
    for (uint64_t i = 0; i < frame % 3; ++i, ++queued) queueOne();
    const uint64_t handle = m_manager->closeFrameReleases();
    {
      std::lock_guard<std::mutex> lock(handlesMutex);
      handles.push_back(handle);
    }
    handlesChanged.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(handlesMutex);
    finished = true;
  }
  handlesChanged.notify_one();
  completions.join();
  EXPECT_EQ(static_cast<uint64_t>(m_destroyed.load()), queued);
  EXPECT_EQ(m_manager->queuedBatchCount(), 0u);
  EXPECT_EQ(m_manager->pendingReleaseCount(), 0u);
}

// --- The model's part of the contract.

TEST_F(StateManagerTest, APreparedModelIsRegisteredOnceAndLeavesWhenItGoes) {
  const float vertices[4] = {1, 2, 3, 4};
  {
    const ZSmartPtr<ZGLModel> model = ZGLModel::create(ZGLModelSettings{}, vertices, 4, nullptr, 0);
    EXPECT_NE(model->vertices(), vertices) << "the model keeps a copy";
    EXPECT_EQ(model->indices(), nullptr) << "a count of 0 keeps no array";
    EXPECT_FALSE(model->prepare(nullptr));
    EXPECT_TRUE(model->prepare(m_manager.get()));
    EXPECT_TRUE(model->prepare(m_manager.get()));
    EXPECT_EQ(log().callsStartingWith("createVertexBuffer").size(), 1u);
    EXPECT_EQ(m_manager->registeredModelCount(), 1u);
    auto* buffer = static_cast<RecordingVertexBuffer*>(model->vertexBuffer());
    EXPECT_EQ(buffer->layout(), &model->settings());
    EXPECT_EQ(buffer->m_vertices, model->vertices());
  }
  EXPECT_EQ(m_manager->registeredModelCount(), 0u);
  log().vertexBufferInit = -1;
  const ZSmartPtr<ZGLModel> failing = ZGLModel::create(ZGLModelSettings{}, vertices, 4, nullptr, 0);
  EXPECT_FALSE(failing->prepare(m_manager.get()));
  EXPECT_EQ(failing->vertexBuffer(), nullptr);
  EXPECT_EQ(m_manager->registeredModelCount(), 0u);
}

TEST_F(StateManagerTest, AModelsDeviceLossFollowsTheBackEndType) {
  const float vertices[2] = {1, 2};
  const struct {
    int32_t type;
    int32_t release;
    int32_t restore;
    Calls releaseCalls;
    bool newBuffer;
  } cases[] = {
      {0, 0, 0, {"vertexBuffer.releaseDeviceObjects V"}, true},
      {1, 5, 5, {"vertexBuffer.releaseDeviceResources V"}, false},
      {2, 5, 5, {"vertexBuffer.releaseDeviceResources V"}, false},
      {3, 0, 0, {"vertexBuffer.releaseDeviceObjects V"}, true},
      {4, -1, -1, {}, false},
  };
  for (const auto& c : cases) {
    m_manager->setBackendType(c.type);
    log().vertexBufferDeviceResources = 5;
    const ZSmartPtr<ZGLModel> model = ZGLModel::create(ZGLModelSettings{}, vertices, 2, nullptr, 0);
    EXPECT_EQ(model->releaseDeviceResources(), -1) << "no vertex buffer yet";
    EXPECT_EQ(model->restoreDeviceResources(), -1) << "no vertex buffer yet";
    ASSERT_TRUE(model->prepare(m_manager.get()));
    static_cast<RecordingVertexBuffer*>(model->vertexBuffer())->setName("V");
    log().clear();
    EXPECT_EQ(model->releaseDeviceResources(), c.release) << "type " << c.type;
    EXPECT_EQ(log().calls, c.releaseCalls) << "type " << c.type;
    ZGLVertexBuffer* old = model->vertexBuffer();
    EXPECT_EQ(model->restoreDeviceResources(), c.restore) << "type " << c.type;
    EXPECT_EQ(model->vertexBuffer() != old, c.newBuffer) << "type " << c.type;
  }
  m_manager->setBackendType(3);
  const ZSmartPtr<ZGLModel> model = ZGLModel::create(ZGLModelSettings{}, vertices, 2, nullptr, 0);
  ASSERT_TRUE(model->prepare(m_manager.get()));
  ZGLVertexBuffer* old = model->vertexBuffer();
  log().vertexBufferInit = -1;
  EXPECT_EQ(model->restoreDeviceResources(), -1);
  EXPECT_EQ(model->vertexBuffer(), old) << "the old buffer stays when no new one can be made";
}

}  // namespace
}  // namespace backend_test
