#pragma once
// A recording back end for the engine's back-end contract: a state manager and
// device objects that write every call they receive into one shared log, with
// results the test chooses. Nothing here draws.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"

namespace backend_test {

// The calls in the order they arrived, and the answers the objects give.
struct BackendLog {
  std::vector<std::string> calls;
  // Answers of the operations that can fail.
  int32_t textureRenderTarget = kZResultOK;
  int32_t textureReload = kZResultOK;
  int32_t frameBufferInit = kZResultOK;
  int32_t frameBufferAttach = kZResultOK;
  int32_t frameBufferDetach = kZResultOK;
  int32_t vertexBufferInit = kZResultOK;
  int32_t vertexBufferReload = kZResultOK;
  int32_t vertexBufferDeviceResources = kZResultOK;
  int32_t programInit = kZResultOK;
  int32_t programReload = kZResultOK;
  int32_t programDeviceResources = kZResultOK;
  int32_t programBindTexture = kZResultOK;
  // The uniforms every new program has, by name.
  std::map<std::string, ZGLUniformLocation> programUniforms;
  // Runs inside every texture's reloadDeviceResources.
  std::function<void()> onTextureReload;

  void add(const std::string& call) { calls.push_back(call); }
  // The calls that start with the prefix.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
  void clear() { calls.clear(); }
};

using SharedLog = std::shared_ptr<BackendLog>;

inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

// A tag for a log line: the name the test gave the object.
class Named {
 public:
  const std::string& name() const { return m_name; }
  void setName(const std::string& name) { m_name = name; }

 private:
  std::string m_name = "?";
};

class RecordingTexture final : public ZGLTexture, public Named {
 public:
  explicit RecordingTexture(SharedLog log) : m_log(std::move(log)) {}

  int32_t initRenderTarget(const ZIntSize& size) override {
    m_log->add("texture.initRenderTarget " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return m_log->textureRenderTarget;
  }
  int32_t setBitmap(ZBitmap* bitmap) override {
    m_log->add(std::string("texture.setBitmap ") + (bitmap ? "bitmap" : "null"));
    return kZResultOK;
  }
  void setFilter(int32_t mode) override {
    m_log->add("texture.setFilter " + std::to_string(mode));
    ZGLTexture::setFilter(mode);
  }
  int32_t releaseDeviceObjects() override {
    m_log->add("texture.releaseDeviceObjects " + name());
    return kZResultOK;
  }
  int32_t releaseDeviceResources() override {
    m_log->add("texture.releaseDeviceResources " + name());
    return kZResultOK;
  }
  int32_t restoreDeviceResources() override {
    m_log->add("texture.restoreDeviceResources " + name());
    return kZResultOK;
  }
  int32_t reloadDeviceResources() override {
    m_log->add("texture.reloadDeviceResources " + name());
    if (m_log->onTextureReload) m_log->onTextureReload();
    return m_log->textureReload;
  }

 private:
  SharedLog m_log;
};

class RecordingFrameBuffer final : public ZGLFrameBuffer, public Named {
 public:
  explicit RecordingFrameBuffer(SharedLog log) : m_log(std::move(log)) {}

  int32_t init(bool withDepth, bool withStencil) override {
    m_log->add("frameBuffer.init " + std::to_string(withDepth) + " " + std::to_string(withStencil));
    return m_log->frameBufferInit;
  }
  int32_t attachTexture(ZGLTexture* texture) override {
    m_log->add("frameBuffer.attach " + tag(texture));
    return m_log->frameBufferAttach;
  }
  int32_t detachTexture(ZGLTexture* texture) override {
    m_log->add("frameBuffer.detach " + tag(texture));
    return m_log->frameBufferDetach;
  }
  int32_t releaseDeviceObjects() override {
    m_log->add("frameBuffer.releaseDeviceObjects " + name());
    return kZResultOK;
  }
  int32_t releaseDeviceResources() override {
    m_log->add("frameBuffer.releaseDeviceResources " + name());
    return kZResultOK;
  }
  int32_t restoreDeviceResources() override {
    m_log->add("frameBuffer.restoreDeviceResources " + name());
    return kZResultOK;
  }

 private:
  static std::string tag(ZGLTexture* texture) {
    auto* named = dynamic_cast<Named*>(texture);
    return named ? named->name() : "?";
  }

  SharedLog m_log;
};

class RecordingVertexBuffer final : public ZGLVertexBuffer, public Named {
 public:
  explicit RecordingVertexBuffer(SharedLog log) : m_log(std::move(log)) {}

  int32_t init(const ZGLModelSettings* layout, const float* vertices, uint32_t vertexWordCount, const uint16_t* indices,
               uint32_t indexCount) override {
    m_layout = layout;
    m_log->add("vertexBuffer.init " + std::to_string(vertexWordCount) + " " + std::to_string(indexCount));
    m_vertices = vertices;
    m_indices = indices;
    return m_log->vertexBufferInit;
  }
  int32_t releaseDeviceObjects() override {
    m_log->add("vertexBuffer.releaseDeviceObjects " + name());
    return kZResultOK;
  }
  int32_t releaseDeviceResources() override {
    m_log->add("vertexBuffer.releaseDeviceResources " + name());
    return m_log->vertexBufferDeviceResources;
  }
  int32_t restoreDeviceResources() override {
    m_log->add("vertexBuffer.restoreDeviceResources " + name());
    return m_log->vertexBufferDeviceResources;
  }
  int32_t reloadDeviceResources(const float* vertices, uint32_t vertexWordCount, const uint16_t* indices,
                                uint32_t indexCount) override {
    m_log->add("vertexBuffer.reloadDeviceResources " + name() + " " + std::to_string(vertexWordCount) + " " +
               std::to_string(indexCount));
    m_reloadedVertices = vertices;
    m_reloadedIndices = indices;
    return m_log->vertexBufferReload;
  }

  const float* m_vertices = nullptr;
  const uint16_t* m_indices = nullptr;
  const float* m_reloadedVertices = nullptr;
  const uint16_t* m_reloadedIndices = nullptr;

 private:
  SharedLog m_log;
};

class RecordingProgram final : public ZGLProgram, public Named {
 public:
  explicit RecordingProgram(SharedLog log) : m_log(std::move(log)) {}

  int32_t initFromSources(const ZString* vertexSource, const ZString* fragmentSource) override {
    m_log->add("program.initFromSources " + text(vertexSource) + "|" + text(fragmentSource));
    return m_log->programInit;
  }
  int32_t initFromByteCode(const ZData*, const ZData*, ZObject*) override {
    m_log->add("program.initFromByteCode");
    return m_log->programInit;
  }
  int32_t initFromSource(const ZString* source) override {
    m_log->add("program.initFromSource " + text(source));
    return m_log->programInit;
  }
  int32_t initFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                const ZDictionary*) override {
    m_log->add("program.initFromFunctionNames " + text(vertexFunction) + " " + text(fragmentFunction));
    return m_log->programInit;
  }
  int32_t initFromLibrary(const ZData*, const ZString* vertexFunction, const ZString* fragmentFunction,
                          const ZDictionary*) override {
    m_log->add("program.initFromLibrary " + text(vertexFunction) + " " + text(fragmentFunction));
    return m_log->programInit;
  }
  int32_t reloadFromSources(const ZString* vertexSource, const ZString* fragmentSource) override {
    m_log->add("program.reloadFromSources " + text(vertexSource) + "|" + text(fragmentSource));
    return m_log->programReload;
  }
  int32_t reloadFromByteCode(const ZData*, const ZData*, ZObject*) override {
    m_log->add("program.reloadFromByteCode");
    return m_log->programReload;
  }
  int32_t reloadFromSource(const ZString* source) override {
    m_log->add("program.reloadFromSource " + text(source));
    return m_log->programReload;
  }
  int32_t reloadFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                  const ZDictionary*) override {
    m_log->add("program.reloadFromFunctionNames " + text(vertexFunction) + " " + text(fragmentFunction));
    return m_log->programReload;
  }
  int32_t releaseDeviceObjects() override {
    m_log->add("program.releaseDeviceObjects " + name());
    return kZResultOK;
  }
  int32_t releaseDeviceResources() override {
    m_log->add("program.releaseDeviceResources " + name());
    return m_log->programDeviceResources;
  }
  int32_t restoreDeviceResources() override {
    m_log->add("program.restoreDeviceResources " + name());
    return m_log->programDeviceResources;
  }
  ZGLUniformLocation uniformLocation(const char* uniformName) override {
    m_log->add(std::string("program.uniformLocation ") + uniformName);
    const auto found = m_log->programUniforms.find(uniformName);
    return found == m_log->programUniforms.end() ? ZGLUniformLocation{} : found->second;
  }
  int32_t setMatrix4Uniform(const ZGLUniformLocation& location, const float* values) override {
    return record("setMatrix4Uniform", location, values, 16);
  }
  int32_t setVector4Uniform(const ZGLUniformLocation& location, float x, float y, float z, float w) override {
    const float values[] = {x, y, z, w};
    return record("setVector4Uniform", location, values, 4);
  }
  int32_t setVector2Uniform(const ZGLUniformLocation& location, float x, float y) override {
    const float values[] = {x, y};
    return record("setVector2Uniform", location, values, 2);
  }
  int32_t setFloatUniform(const ZGLUniformLocation& location, float value) override {
    return record("setFloatUniform", location, &value, 1);
  }
  int32_t bindTexture(const ZGLUniformLocation& location, ZGLTexture*, int32_t unit) override {
    m_log->add("program.bindTexture slot " + std::to_string(location.slot) + " unit " + std::to_string(unit));
    return m_log->programBindTexture;
  }

 private:
  int32_t record(const char* setter, const ZGLUniformLocation& location, const float* values, int count) {
    std::string call = std::string("program.") + setter + " slot " + std::to_string(location.slot);
    for (int i = 0; i < count; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, " %g", static_cast<double>(values[i]));
      call += number;
    }
    m_log->add(call);
    return kZResultOK;
  }

  SharedLog m_log;
};

// The state manager; the class name is the test's own unless a subclass
// names itself after a back end.
class RecordingStateManager : public ZGLStateManager {
 public:
  RecordingStateManager() : m_log(std::make_shared<BackendLog>()) {}

  static ZSmartPtr<RecordingStateManager> create(int32_t backendType = kZGLBackendMetal) {
    ZSmartPtr<RecordingStateManager> manager(new RecordingStateManager());
    manager->m_backendType = backendType;
    return manager;
  }

  BackendLog& log() { return *m_log; }

  void setContext(ZGLContext* context) override {
    m_log->add("setContext");
    ZGLStateManager::setContext(context);
  }
  void resetState() override {
    m_log->add("resetState");
    ZGLStateManager::resetState();
  }
  int32_t bindFrameBuffer(ZGLFrameBuffer* frameBuffer) override {
    auto* named = dynamic_cast<Named*>(frameBuffer);
    m_log->add("bindFrameBuffer " + (named ? named->name() : std::string("?")));
    return kZResultOK;
  }
  int32_t bindDefaultFrameBuffer() override {
    m_log->add("bindDefaultFrameBuffer");
    return kZResultOK;
  }
  int32_t beginDrawableFrame() override {
    m_log->add("beginDrawableFrame");
    return kZResultOK;
  }
  // A back end's end of frame: the frame's releases are closed into its batch
  // and the frame waits for its completion, which the test runs when it likes.
  int32_t endFrame(int32_t) override {
    m_inFlight.push_back(closeFrameReleases());
    return kZResultOK;
  }
  // The completion of the index-th frame ended so far (0 first).
  void completeFrame(size_t index) { releaseFrameBatch(m_inFlight.at(index)); }

  int32_t backendType() override { return m_backendType; }
  void setBackendType(int32_t type) { m_backendType = type; }

  ZSmartPtr<ZGLFrameBuffer> createFrameBuffer(bool withDepth, bool withStencil) override {
    m_log->add("createFrameBuffer " + std::to_string(withDepth) + " " + std::to_string(withStencil));
    return named(new RecordingFrameBuffer(m_log), "frameBuffer" + std::to_string(++m_made));
  }
  ZSmartPtr<ZGLProgram> createProgram() override {
    m_log->add("createProgram");
    return named(new RecordingProgram(m_log), "program" + std::to_string(++m_made));
  }
  ZSmartPtr<ZGLTexture> createTexture() override {
    m_log->add("createTexture");
    return named(new RecordingTexture(m_log), "texture" + std::to_string(++m_made));
  }
  ZSmartPtr<ZGLVertexBuffer> createVertexBuffer() override {
    m_log->add("createVertexBuffer");
    return named(new RecordingVertexBuffer(m_log), "vertexBuffer" + std::to_string(++m_made));
  }

 protected:
  ~RecordingStateManager() override = default;

 private:
  template <class T>
  static ZSmartPtr<T> named(T* object, const std::string& name) {
    object->setName(name);
    return ZSmartPtr<T>(object);
  }

  SharedLog m_log;
  int32_t m_backendType = kZGLBackendMetal;
  int m_made = 0;
  std::vector<uint64_t> m_inFlight;
};

// An object that reports its destruction.
class Releasable final : public ZObject {
 public:
  explicit Releasable(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
  ~Releasable() override { ++*m_destroyed; }

 private:
  std::atomic<int>* m_destroyed;
};

}  // namespace backend_test
