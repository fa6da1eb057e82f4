// The Metal program: its functions from the default library, uniform
// locations from the effect's layout, uniform values written into the state
// manager's blocks at the layout's offsets, and textures bound at the unit the
// layout names.

#include <cstring>
#include <functional>
#include <vector>

#include "MetalBackendTestSupport.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLUniformLocation.h"
#include "metal/ZGLMetalProgram.h"
#include "platform/Metal/MTLLibrary.h"

namespace {

using metal_backend_test::kTestFragment;
using metal_backend_test::kTestVertex;

ZGLUniformLocation locationOf(int32_t stage, int32_t slot) {
  ZGLUniformLocation location;
  location.stage = stage;
  location.slot = slot;
  return location;
}

// Values at offsets of both stages, a map at unit 2, an entry of a stage no
// Metal function has, and an entry that says it is absent.
ZSmartPtr<ZDictionary> testLayout() {
  ZSmartPtr<ZMutableDictionary> layout = ZMutableDictionary::create();
  auto add = [&](const char* name, int32_t stage, int32_t slot) {
    layout->setObjectForKey(ZGLUniformValue::create(locationOf(stage, slot)).get(), zString(name).get());
  };
  add("u_vertexValue", kZGLUniformStageVertex, 96);
  add("u_fragmentValue", kZGLUniformStageFragment, 8);
  add("u_map_0", kZGLUniformStageFragment, 2);
  add("u_geometryValue", 2, 0);
  add("u_absent", kZGLUniformStageVertex, -1);
  return layout;
}

class ZGLMetalProgramTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    m_program = zCast<ZGLMetalProgram>(m_manager->newProgramFromFunctionNames(
        zString(kTestVertex).get(), zString(kTestFragment).get(), testLayout().get()));
    ASSERT_TRUE(m_program);
  }
  void TearDown() override {
    m_program = nullptr;
    MetalBackendTest::TearDown();
  }

  // Fills both blocks with a byte no setter writes, so every byte a setter
  // changes shows.
  void markBlocks() {
    const std::vector<uint8_t> marks(kZGLMetalUniformBlockBytes, 0xee);
    m_manager->writeVertexUniforms(marks.data(), int64_t(marks.size()), 0);
    m_manager->writeFragmentUniforms(marks.data(), int64_t(marks.size()), 0);
  }

  static std::vector<uint8_t> block(const uint8_t* bytes) {
    return std::vector<uint8_t>(bytes, bytes + kZGLMetalUniformBlockBytes);
  }

  ZSmartPtr<ZGLMetalProgram> m_program;
};

TEST_F(ZGLMetalProgramTest, LooksItsFunctionsUpInTheDefaultLibrary) {
  ASSERT_TRUE(m_program->vertexFunction() && m_program->fragmentFunction());
  EXPECT_EQ(m_program->vertexFunction()->name(), kTestVertex);
  EXPECT_EQ(m_program->fragmentFunction()->name(), kTestFragment);
  EXPECT_TRUE(m_program->castTo(ZGLMetalProgram::kClassName));
  EXPECT_TRUE(m_program->castTo(ZGLProgram::kClassName));
  EXPECT_TRUE(m_program->castTo(ZGLPlatformObject::kClassName));
}

TEST_F(ZGLMetalProgramTest, AMissingFunctionStaysNull) {
  ZSmartPtr<ZDictionary> layout = testLayout();
  ASSERT_EQ(
      m_program->initFromFunctionNames(zString("no_such_vertex").get(), zString(kTestFragment).get(), layout.get()), 0);
  EXPECT_FALSE(m_program->vertexFunction());
  EXPECT_TRUE(m_program->fragmentFunction());
  // The new layout replaced the old one.
  EXPECT_EQ(m_program->uniformLayout(), layout.get());
}

TEST_F(ZGLMetalProgramTest, ANullNameIsRefusedAndChangesNothing) {
  const ZDictionary* layout = m_program->uniformLayout();
  ZSmartPtr<ZString> name = zString(kTestVertex);
  EXPECT_EQ(m_program->initFromFunctionNames(nullptr, name.get(), nullptr), kZResultFail);
  EXPECT_EQ(m_program->initFromFunctionNames(name.get(), nullptr, nullptr), kZResultFail);
  EXPECT_EQ(m_program->initFromLibrary(nullptr, nullptr, name.get(), nullptr), kZResultFail);
  EXPECT_EQ(m_program->initFromLibrary(nullptr, name.get(), nullptr, nullptr), kZResultFail);
  EXPECT_EQ(m_program->uniformLayout(), layout);
  EXPECT_TRUE(m_program->vertexFunction());
}

TEST_F(ZGLMetalProgramTest, ALibraryThatCannotBeMadeLeavesBothFunctionsNull) {
  const uint8_t bytes[] = {'M', 'T', 'L', 'B'};
  ZSmartPtr<ZData> library = ZData::createWithBytes(bytes, sizeof bytes);
  ZSmartPtr<ZDictionary> layout = testLayout();
  EXPECT_EQ(
      m_program->initFromLibrary(library.get(), zString(kTestVertex).get(), zString(kTestFragment).get(), layout.get()),
      0);
  EXPECT_FALSE(m_program->vertexFunction());
  EXPECT_FALSE(m_program->fragmentFunction());
  EXPECT_EQ(m_program->uniformLayout(), layout.get());
}

TEST_F(ZGLMetalProgramTest, OtherFormsDoNothingAndReloadingIsNotImplemented) {
  ZSmartPtr<ZString> name = zString(kTestVertex);
  EXPECT_EQ(m_program->initFromSources(name.get(), name.get()), 0);
  EXPECT_EQ(m_program->initFromByteCode(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(m_program->initFromSource(name.get()), 0);
  EXPECT_EQ(m_program->reloadFromSources(name.get(), name.get()), kZResultNotImplemented);
  EXPECT_EQ(m_program->reloadFromByteCode(nullptr, nullptr, nullptr), kZResultNotImplemented);
  EXPECT_EQ(m_program->reloadFromSource(name.get()), kZResultNotImplemented);
  EXPECT_EQ(m_program->reloadFromFunctionNames(name.get(), name.get(), nullptr), kZResultNotImplemented);
  EXPECT_EQ(m_program->releaseDeviceResources(), 0);
  EXPECT_EQ(m_program->restoreDeviceResources(), 0);
  EXPECT_EQ(m_program->beforeDraw(), 0);
  EXPECT_EQ(m_program->afterDraw(), 0);
  EXPECT_TRUE(m_program->vertexFunction() && m_program->fragmentFunction());
  EXPECT_EQ(m_program->releaseDeviceObjects(), 0);
  EXPECT_FALSE(m_program->vertexFunction());
  EXPECT_FALSE(m_program->fragmentFunction());
}

TEST_F(ZGLMetalProgramTest, LocationsComeFromTheLayout) {
  struct Case {
    const char* name;
    int32_t slot;
    int32_t stage;
  };
  for (const Case& c :
       {Case{"u_vertexValue", 96, kZGLUniformStageVertex}, Case{"u_fragmentValue", 8, kZGLUniformStageFragment},
        Case{"u_map_0", 2, kZGLUniformStageFragment}, Case{"u_geometryValue", 0, 2},
        Case{"u_absent", -1, kZGLUniformStageVertex},
        // No entry: absent, reserved 0, stage 0.
        Case{"u_other", -1, kZGLUniformStageVertex}}) {
    SCOPED_TRACE(c.name);
    const ZGLUniformLocation location = m_program->uniformLocation(c.name);
    EXPECT_EQ(location.slot, c.slot);
    EXPECT_EQ(location.stage, c.stage);
    EXPECT_EQ(location.reserved, 0);
  }
  EXPECT_EQ(m_program->uniformLocation(nullptr).slot, -1);
}

TEST_F(ZGLMetalProgramTest, WithoutALayoutEveryLocationIsAbsent) {
  ZSmartPtr<ZGLProgram> program =
      m_manager->newProgramFromFunctionNames(zString(kTestVertex).get(), zString(kTestFragment).get(), nullptr);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->uniformLocation("u_vertexValue").slot, -1);
  EXPECT_EQ(program->uniformLocation("u_vertexValue").stage, kZGLUniformStageVertex);
}

// The bytes each setter writes, as floats (or one int), at the location.
TEST_F(ZGLMetalProgramTest, EachSetterWritesItsBytesAtTheSlotOfItsStage) {
  float values[64];
  for (int i = 0; i < 64; ++i) values[i] = float(i + 1);
  struct Case {
    const char* name;
    std::function<int32_t(ZGLMetalProgram*, const ZGLUniformLocation&)> set;
    std::vector<float> written;
  };
  auto first = [&](int count) { return std::vector<float>(values, values + count); };
  const std::vector<Case> cases = {
      {"matrix 4", [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setMatrix4Uniform(l, values); },
       first(16)},
      // Three columns of three, padded to four but for the last: 44 bytes.
      {"matrix 3",
       [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setMatrix3Uniform(l, values); },
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9}},
      {"vector 4", [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setVector4Uniform(l, 1, 2, 3, 4); },
       first(4)},
      {"vector 4 array",
       [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setVector4ArrayUniform(l, values, 3); },
       first(12)},
      {"vector 2", [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setVector2Uniform(l, 1, 2); },
       first(2)},
      {"vector 2 array",
       [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setVector2ArrayUniform(l, values, 3); },
       first(6)},
      {"float", [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setFloatUniform(l, 1); }, first(1)},
      {"float array",
       [&](ZGLMetalProgram* p, const ZGLUniformLocation& l) { return p->setFloatArrayUniform(l, values, 5); },
       first(5)},
  };
  for (const Case& c : cases) {
    for (const char* name : {"u_vertexValue", "u_fragmentValue"}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << name);
      markBlocks();
      const ZGLUniformLocation location = m_program->uniformLocation(name);
      std::vector<uint8_t> vertex = block(m_manager->vertexUniforms());
      std::vector<uint8_t> fragment = block(m_manager->fragmentUniforms());
      std::vector<uint8_t>& changed = location.stage == kZGLUniformStageVertex ? vertex : fragment;
      std::memcpy(changed.data() + location.slot, c.written.data(), c.written.size() * sizeof(float));
      EXPECT_EQ(c.set(m_program.get(), location), 0);
      EXPECT_EQ(block(m_manager->vertexUniforms()), vertex);
      EXPECT_EQ(block(m_manager->fragmentUniforms()), fragment);
    }
  }
}

TEST_F(ZGLMetalProgramTest, AnIntGoesAsItsFourBytes) {
  markBlocks();
  const int32_t value = -2;
  ASSERT_EQ(m_program->setIntUniform(m_program->uniformLocation("u_fragmentValue"), value), 0);
  int32_t written = 0;
  std::memcpy(&written, m_manager->fragmentUniforms() + 8, 4);
  EXPECT_EQ(written, value);
  EXPECT_EQ(m_manager->fragmentUniforms()[12], 0xee);
}

TEST_F(ZGLMetalProgramTest, AbsentLocationsOtherStagesAndEmptyArraysWriteNothing) {
  const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  markBlocks();
  const std::vector<uint8_t> vertex = block(m_manager->vertexUniforms());
  const std::vector<uint8_t> fragment = block(m_manager->fragmentUniforms());
  for (const char* name : {"u_absent", "u_other", "u_geometryValue"}) {
    SCOPED_TRACE(name);
    const ZGLUniformLocation location = m_program->uniformLocation(name);
    EXPECT_EQ(m_program->setMatrix4Uniform(location, values), 0);
    EXPECT_EQ(m_program->setVector4Uniform(location, 1, 2, 3, 4), 0);
    EXPECT_EQ(m_program->setFloatUniform(location, 1), 0);
  }
  const ZGLUniformLocation present = m_program->uniformLocation("u_vertexValue");
  EXPECT_EQ(m_program->setVector4ArrayUniform(present, values, 0), 0);
  EXPECT_EQ(m_program->setFloatArrayUniform(present, values, -1), 0);
  EXPECT_EQ(m_program->setMatrix4Uniform(present, nullptr), 0);
  EXPECT_EQ(block(m_manager->vertexUniforms()), vertex);
  EXPECT_EQ(block(m_manager->fragmentUniforms()), fragment);
}

TEST_F(ZGLMetalProgramTest, AnArrayStopsAtTheEndOfTheBlock) {
  // 64 floats from offset 1000: only the 24 bytes up to the block's end are
  // written (and read).
  std::vector<float> values(64);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i + 1);
  markBlocks();
  std::vector<uint8_t> expected = block(m_manager->vertexUniforms());
  std::memcpy(expected.data() + 1000, values.data(), 24);
  ZGLUniformLocation nearTheEnd = locationOf(kZGLUniformStageVertex, 1000);
  EXPECT_EQ(m_program->setVector4ArrayUniform(nearTheEnd, values.data(), 16), 0);
  EXPECT_EQ(block(m_manager->vertexUniforms()), expected);
  // A slot past the block writes nothing at all.
  EXPECT_EQ(m_program->setFloatUniform(locationOf(kZGLUniformStageVertex, 1024), 1), 0);
  EXPECT_EQ(block(m_manager->vertexUniforms()), expected);
}

TEST_F(ZGLMetalProgramTest, ATextureGoesToTheUnitOfTheLocation) {
  ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({2, 2});
  ASSERT_TRUE(texture);
  // The layout puts u_map_0 at unit 2; the unit argument does not count.
  EXPECT_EQ(m_program->bindTexture(m_program->uniformLocation("u_map_0"), texture.get(), 0), 0);
  EXPECT_EQ(m_manager->textureForUnit(2), texture.get());
  EXPECT_FALSE(m_manager->textureForUnit(0));
  // An absent location binds nothing and still answers 0.
  EXPECT_EQ(m_program->bindTexture(m_program->uniformLocation("u_map_1"), texture.get(), 0), 0);
  EXPECT_FALSE(m_manager->textureForUnit(0));
  EXPECT_EQ(m_program->bindTexture(m_program->uniformLocation("u_map_0"), nullptr, 0), 0);
  EXPECT_FALSE(m_manager->textureForUnit(2));
}

}  // namespace
