#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLShaderRepo.h"
#include "tests/graphics/BackendTestSupport.h"

namespace backend_test {
namespace {

using Calls = std::vector<std::string>;

ZSmartPtr<ZString> str(const char* text) { return ZString::createWithUTF8String(text); }

ZSmartPtr<ZDictionary> defines(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) dictionary->setObjectForKey(str(value), str(key));
  return dictionary;
}

std::string stringFor(const ZDictionary* dictionary, const char* key) {
  if (!dictionary) return "(none)";
  const ZSmartPtr<ZString> value = dictionary->stringForKey(str(key).get());
  return value ? value->utf8String() : "(absent)";
}

ZSmartPtr<ZGLEffectCode> namesCode() {
  return ZGLEffectTypedNames::create(str("vertex_fn").get(), str("fragment_fn").get(), ZDictionary::create().get());
}

ZGLUniformLocation location(int32_t slot, int32_t stage) {
  ZGLUniformLocation l;
  l.slot = slot;
  l.stage = stage;
  return l;
}

class EffectTest : public ::testing::Test {
 protected:
  ZSmartPtr<RecordingStateManager> m_manager = RecordingStateManager::create(kZGLBackendMetal);
  BackendLog& log() { return m_manager->log(); }

  // An effect over a program that has the given uniforms.
  ZSmartPtr<ZGLEffect> preparedEffect(std::map<std::string, ZGLUniformLocation> uniforms) {
    log().programUniforms = std::move(uniforms);
    ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(2, namesCode().get());
    EXPECT_TRUE(effect->prepare(m_manager.get()));
    log().clear();
    return effect;
  }
};

// --- Resolving uniforms.

TEST_F(EffectTest, ANewEffectHasEveryLocationAbsent) {
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(5, namesCode().get());
  EXPECT_EQ(effect->effectId(), 5);
  EXPECT_EQ(effect->program(), nullptr);
  for (int32_t u = 0; u < ZGLEffect::kUniformCount; ++u) {
    const ZGLUniformLocation& l = effect->uniformLocation(static_cast<ZGLEffect::Uniform>(u));
    EXPECT_EQ(l.slot, -1);
    EXPECT_EQ(l.reserved, 0);
    EXPECT_EQ(l.stage, 0);
  }
  for (int32_t map = 0; map < ZGLEffect::kMapCount; ++map) EXPECT_EQ(effect->mapLocation(map).slot, -1);
}

TEST_F(EffectTest, PrepareAsksForTheNineteenUniformsThenTheFourMapsInOrder) {
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(2, namesCode().get());
  ASSERT_TRUE(effect->prepare(m_manager.get()));
  const Calls expected = {"program.uniformLocation u_mvpMatrix",
                          "program.uniformLocation u_mvMatrix",
                          "program.uniformLocation u_mMatrix",
                          "program.uniformLocation u_pMatrix",
                          "program.uniformLocation u_nMatrix",
                          "program.uniformLocation u_mnMatrix",
                          "program.uniformLocation u_color",
                          "program.uniformLocation u_borderColor",
                          "program.uniformLocation u_borderThickness",
                          "program.uniformLocation u_colorTransition",
                          "program.uniformLocation u_highlightColor",
                          "program.uniformLocation u_shiftTransition",
                          "program.uniformLocation u_shift",
                          "program.uniformLocation u_alpha",
                          "program.uniformLocation u_pixelSize",
                          "program.uniformLocation u_time",
                          "program.uniformLocation u_index",
                          "program.uniformLocation u_width",
                          "program.uniformLocation u_polygonOffset",
                          "program.uniformLocation u_map_0",
                          "program.uniformLocation u_map_1",
                          "program.uniformLocation u_map_2",
                          "program.uniformLocation u_map_3"};
  EXPECT_EQ(log().callsStartingWith("program.uniformLocation"), expected);
}

TEST_F(EffectTest, PrepareTwiceBuildsAndRegistersOnce) {
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(2, namesCode().get());
  EXPECT_TRUE(effect->prepare(m_manager.get()));
  EXPECT_TRUE(effect->prepare(m_manager.get()));
  EXPECT_EQ(log().callsStartingWith("createProgram").size(), 1u);
  EXPECT_EQ(log().callsStartingWith("program.initFromFunctionNames"),
            (Calls{"program.initFromFunctionNames vertex_fn fragment_fn"}));
  EXPECT_EQ(m_manager->registeredEffectCount(), 1u);
}

TEST_F(EffectTest, AnEffectWhoseProgramCannotBeMadeStaysWithoutProgramAndUnregistered) {
  log().programInit = -1;
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(2, namesCode().get());
  EXPECT_FALSE(effect->prepare(m_manager.get()));
  EXPECT_EQ(effect->program(), nullptr);
  EXPECT_EQ(m_manager->registeredEffectCount(), 0u);
  EXPECT_FALSE(effect->prepare(nullptr));
  EXPECT_FALSE(ZGLEffect::create(2, nullptr)->prepare(m_manager.get())) << "no code, no program";
}

TEST_F(EffectTest, AnEffectLeavesTheRegistryWhenItGoes) {
  {
    const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(2, namesCode().get());
    ASSERT_TRUE(effect->prepare(m_manager.get()));
    EXPECT_EQ(m_manager->registeredEffectCount(), 1u);
  }
  EXPECT_EQ(m_manager->registeredEffectCount(), 0u);
}

// --- Setters.

TEST_F(EffectTest, EachSetterReachesItsUniformOnlyWhenTheProgramHasIt) {
  ZGLMatrix matrix;
  matrix.m[12] = 7;
  const struct {
    const char* uniform;
    std::function<bool(ZGLEffect*)> set;
    const char* call;
  } setters[] = {
      {"u_mvpMatrix", [&](ZGLEffect* e) { return e->setMvpMatrix(matrix); },
       "program.setMatrix4Uniform slot 9 1 0 0 0 0 1 0 0 0 0 1 0 7 0 0 1"},
      {"u_pMatrix", [&](ZGLEffect* e) { return e->setProjectionMatrix(matrix); },
       "program.setMatrix4Uniform slot 9 1 0 0 0 0 1 0 0 0 0 1 0 7 0 0 1"},
      {"u_color", [](ZGLEffect* e) { return e->setColor(0.25f, 0.5f, 0.75f, 1); },
       "program.setVector4Uniform slot 9 0.25 0.5 0.75 1"},
      {"u_alpha", [](ZGLEffect* e) { return e->setAlpha(0.5f); }, "program.setFloatUniform slot 9 0.5"},
      {"u_pixelSize", [](ZGLEffect* e) { return e->setPixelSize(2, 3); }, "program.setVector2Uniform slot 9 2 3"},
      {"u_width", [](ZGLEffect* e) { return e->setWidth(1, 2, 3, 4); }, "program.setVector4Uniform slot 9 1 2 3 4"},
  };
  for (const auto& s : setters) {
    const ZSmartPtr<ZGLEffect> without = preparedEffect({{"u_other", location(4, 1)}});
    EXPECT_FALSE(s.set(without.get())) << s.uniform;
    EXPECT_EQ(log().calls, Calls{}) << s.uniform;
    const ZSmartPtr<ZGLEffect> with = preparedEffect({{s.uniform, location(9, 1)}});
    EXPECT_TRUE(s.set(with.get())) << s.uniform;
    EXPECT_EQ(log().calls, (Calls{s.call})) << s.uniform;
  }
}

TEST_F(EffectTest, SetAlphaAnswersOneWhateverTheValue) {
  const ZSmartPtr<ZGLEffect> effect = preparedEffect({{"u_alpha", location(0, 1)}});
  for (const float alpha : {0.0f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(effect->setAlpha(alpha)) << alpha;
  const ZSmartPtr<ZGLEffect> without = preparedEffect({});
  EXPECT_FALSE(without->setAlpha(1.0f));
}

TEST_F(EffectTest, BindTextureUsesTheMapsRecordAndItsIndexAsTextureUnit) {
  const ZSmartPtr<ZGLTexture> texture = m_manager->newTexture();
  const ZSmartPtr<ZGLEffect> effect = preparedEffect({{"u_map_0", location(10, 1)},
                                                      {"u_map_1", location(11, 1)},
                                                      {"u_map_2", location(12, 1)},
                                                      {"u_map_3", location(13, 1)}});
  EXPECT_EQ(effect->mapLocation(2).slot, 12);
  EXPECT_TRUE(effect->bindTexture(texture.get(), 2));
  EXPECT_EQ(log().calls, (Calls{"program.bindTexture slot 12 unit 2"}));
  log().clear();
  log().programBindTexture = -1;
  EXPECT_FALSE(effect->bindTexture(texture.get(), 2)) << "true only when the program answers 0";
  log().clear();
  // Map indexes beyond the four records never reach the program.
  for (const int32_t map : {-1, 4, 1000}) EXPECT_FALSE(effect->bindTexture(texture.get(), map)) << map;
  EXPECT_EQ(log().calls, Calls{});
}

// --- Building by back-end type, and defines.

TEST_F(EffectTest, DefinesArePrefixedAsDefineLinesToEachSource) {
  const struct {
    const char* name;
    int32_t type;
    std::function<ZSmartPtr<ZGLEffectCode>()> code;
    const char* call;
  } cases[] = {
      {"one define, one source", kZGLBackendDirectX9,
       [] {
         return ZGLEffectSourceCode::create(str("body").get(), defines({{"A", "1"}}).get());
       },
       "program.initFromSource #define A 1\nbody"},
      {"no defines", kZGLBackendDirectX11, [] { return ZGLEffectSourceCode::create(str("body").get(), nullptr); },
       "program.initFromSource body"},
      {"two sources", kZGLBackendOpenGL,
       [] {
         return ZGLEffectTypedSourceCode::create(str("vs").get(), str("fs").get(), defines({{"A", "1"}}).get());
       },
       "program.initFromSources #define A 1\nvs|#define A 1\nfs"},
  };
  for (const auto& c : cases) {
    m_manager->setBackendType(c.type);
    log().clear();
    const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, c.code().get());
    ASSERT_TRUE(effect->prepare(m_manager.get())) << c.name;
    EXPECT_EQ(log().callsStartingWith("program.init"), (Calls{c.call})) << c.name;
  }
}

TEST_F(EffectTest, SeveralDefinesFollowTheDictionarysKeyOrder) {
  const ZSmartPtr<ZDictionary> given = defines({{"ALPHA", "1"}, {"BETA", "two"}, {"GAMMA", "3.5"}});
  std::string expected;
  const ZSmartPtr<ZMutableArray> keys = given->allKeys();
  for (uint64_t i = 0; i < keys->count(); ++i) {
    const std::string key = zUTF8(zCastBorrowed<ZString>(keys->objectAtIndexNoRetain(i)));
    expected += "#define " + key + " " + stringFor(given.get(), key.c_str()) + "\n";
  }
  const ZSmartPtr<ZGLEffectSourceCode> code = ZGLEffectSourceCode::create(str("main").get(), given.get());
  EXPECT_EQ(zUTF8(code->sourceWithDefines(code->source()).get()), expected + "main");
}

TEST_F(EffectTest, EachBackEndTypeBuildsFromItsOwnCodeFormOnly) {
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes("x", 1);
  const struct {
    const char* name;
    int32_t type;
    ZSmartPtr<ZGLEffectCode> code;
    const char* init;  // null: nothing is built
  } cases[] = {
      {"typed sources on 0", 0, ZGLEffectTypedSourceCode::create(str("v").get(), str("f").get(), nullptr),
       "program.initFromSources v|f"},
      {"one source on 0", 0, ZGLEffectSourceCode::create(str("s").get(), nullptr), nullptr},
      {"one source on 1", 1, ZGLEffectSourceCode::create(str("s").get(), nullptr), "program.initFromSource s"},
      {"byte code on 2", 2, ZGLEffectTypedByteCode::create(bytes.get(), bytes.get(), nullptr),
       "program.initFromByteCode"},
      {"names on 3", 3, namesCode(), "program.initFromFunctionNames vertex_fn fragment_fn"},
      {"library on 3", 3,
       ZGLEffectTypedLibraryNames::create(bytes.get(), str("lv").get(), str("lf").get(), ZDictionary::create().get()),
       "program.initFromLibrary lv lf"},
      {"typed sources on 3", 3, ZGLEffectTypedSourceCode::create(str("v").get(), str("f").get(), nullptr), nullptr},
      {"names on 5", 5, namesCode(), nullptr},
  };
  for (const auto& c : cases) {
    m_manager->setBackendType(c.type);
    log().clear();
    const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, c.code.get());
    EXPECT_EQ(effect->prepare(m_manager.get()), c.init != nullptr) << c.name;
    EXPECT_EQ(log().callsStartingWith("program.init"), c.init ? Calls{c.init} : Calls{}) << c.name;
  }
}

TEST(ZGLEffectCodeTest, CodesAreCastByTheirClassNamesAndTellWhatTheyCanBuild) {
  const ZSmartPtr<RecordingStateManager> managers[4] = {
      RecordingStateManager::create(0), RecordingStateManager::create(1), RecordingStateManager::create(2),
      RecordingStateManager::create(3)};
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes("x", 1);
  const ZSmartPtr<ZDictionary> layout = ZDictionary::create();
  const struct {
    ZSmartPtr<ZGLEffectCode> code;
    const char* className;
    bool stringBased;
    bool complete;
    bool supports[4];
  } cases[] = {
      {ZGLEffectSourceCode::create(str("s").get(), nullptr),
       "ZGLEffectSourceCode",
       true,
       true,
       {false, true, true, false}},
      {ZGLEffectSourceCode::create(nullptr, nullptr), "ZGLEffectSourceCode", true, false, {false, true, true, false}},
      {ZGLEffectTypedSourceCode::create(str("v").get(), str("f").get(), nullptr),
       "ZGLEffectTypedSourceCode",
       true,
       true,
       {true, false, false, false}},
      {ZGLEffectTypedSourceCode::create(str("v").get(), nullptr, nullptr),
       "ZGLEffectTypedSourceCode",
       true,
       false,
       {true, false, false, false}},
      {ZGLEffectTypedByteCode::create(bytes.get(), bytes.get(), nullptr),
       "ZGLEffectTypedByteCode",
       false,
       true,
       {false, true, true, false}},
      {ZGLEffectTypedLibraryNames::create(bytes.get(), str("v").get(), str("f").get(), layout.get()),
       "ZGLEffectTypedLibraryNames",
       false,
       true,
       {false, false, false, true}},
      {ZGLEffectTypedNames::create(str("v").get(), str("f").get(), layout.get()),
       "ZGLEffectTypedNames",
       false,
       true,
       {true, true, true, true}},
      {ZGLEffectTypedNames::create(str("v").get(), str("f").get(), nullptr),
       "ZGLEffectTypedNames",
       false,
       false,
       {true, true, true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.code->className(), c.className);
    EXPECT_NE(zCastBorrowed<ZGLEffectCode>(c.code.get()), nullptr) << c.className;
    EXPECT_EQ(zCastBorrowed<ZGLEffectStringBasedCode>(c.code.get()) != nullptr, c.stringBased) << c.className;
    EXPECT_EQ(c.code->isComplete(), c.complete) << c.className;
    for (int32_t type = 0; type < 4; ++type)
      EXPECT_EQ(c.code->supportsBackend(managers[type].get()), c.supports[type]) << c.className << " type " << type;
    const ZSmartPtr<ZObject> copy = c.code->copy();
    ASSERT_TRUE(copy) << c.className;
    EXPECT_STREQ(copy->className(), c.className);
  }
}

TEST(ZGLEffectCodeTest, ACopyOfTypedNamesHoldsTheSameThreeObjects) {
  const ZSmartPtr<ZString> vertex = str("v");
  const ZSmartPtr<ZString> fragment = str("f");
  const ZSmartPtr<ZDictionary> layout =
      ZDictionary::createWithObjectForKey(ZGLUniformValue::create(location(3, 1)).get(), str("u_alpha").get());
  const ZSmartPtr<ZGLEffectTypedNames> code = ZGLEffectTypedNames::create(vertex.get(), fragment.get(), layout.get());
  const ZSmartPtr<ZGLEffectTypedNames> copy = zCast<ZGLEffectTypedNames>(code->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), code.get());
  EXPECT_EQ(copy->vertexFunction(), vertex.get());
  EXPECT_EQ(copy->fragmentFunction(), fragment.get());
  EXPECT_EQ(copy->uniformLayout(), layout.get());
  const ZSmartPtr<ZGLUniformValue> value = layout->objectForKeyAs<ZGLUniformValue>(str("u_alpha").get());
  ASSERT_TRUE(value);
  EXPECT_EQ(value->location().slot, 3);
  EXPECT_EQ(value->location().stage, 1);
}

// --- Copies with defines.

TEST_F(EffectTest, CopyWithDefinesMergesIntoACopyAndLeavesTheOriginalAsItWas) {
  const ZSmartPtr<ZDictionary> original = defines({{"A", "1"}, {"B", "2"}});
  const ZSmartPtr<ZGLEffectSourceCode> code = ZGLEffectSourceCode::create(str("body").get(), original.get());
  m_manager->setBackendType(kZGLBackendDirectX9);
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(4, code.get());
  ASSERT_TRUE(effect->prepare(m_manager.get()));
  ZGLProgram* program = effect->program();

  const ZSmartPtr<ZGLEffect> copy = effect->copyWithDefines(defines({{"B", "3"}, {"C", "4"}}).get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->effectId(), 4);
  EXPECT_EQ(copy->program(), nullptr);
  EXPECT_NE(copy->code(), code.get());
  // The original effect, its code and its defines are untouched.
  EXPECT_EQ(effect->code(), code.get());
  EXPECT_EQ(effect->program(), program);
  EXPECT_EQ(code->defines(), original.get());
  EXPECT_EQ(original->count(), 2u);
  EXPECT_EQ(stringFor(code->defines(), "A"), "1");
  EXPECT_EQ(stringFor(code->defines(), "B"), "2");
  EXPECT_EQ(stringFor(code->defines(), "C"), "(absent)");
  // The copy's defines: the original's entries, a given key replacing one.
  const auto* copiedCode = zCastBorrowed<ZGLEffectSourceCode>(copy->code());
  ASSERT_NE(copiedCode, nullptr);
  EXPECT_EQ(copiedCode->source(), code->source());
  EXPECT_EQ(copiedCode->defines()->count(), 3u);
  EXPECT_EQ(stringFor(copiedCode->defines(), "A"), "1");
  EXPECT_EQ(stringFor(copiedCode->defines(), "B"), "3");
  EXPECT_EQ(stringFor(copiedCode->defines(), "C"), "4");
}

TEST_F(EffectTest, CopyWithDefinesOfACodeWithoutDefinesTakesTheGivenDictionary) {
  const ZSmartPtr<ZGLEffectSourceCode> code = ZGLEffectSourceCode::create(str("body").get(), nullptr);
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(4, code.get());
  const ZSmartPtr<ZDictionary> given = defines({{"X", "9"}});
  const ZSmartPtr<ZGLEffect> copy = effect->copyWithDefines(given.get());
  EXPECT_EQ(zCastBorrowed<ZGLEffectSourceCode>(copy->code())->defines(), given.get());
  EXPECT_EQ(code->defines(), nullptr);
  // A code without defines of its own (function names) is copied as it is.
  const ZSmartPtr<ZGLEffect> names = ZGLEffect::create(6, namesCode().get());
  const ZSmartPtr<ZGLEffect> namesCopy = names->copyWithDefines(given.get());
  EXPECT_EQ(namesCopy->effectId(), 6);
  EXPECT_STREQ(namesCopy->code()->className(), "ZGLEffectTypedNames");
}

// --- Device loss.

TEST_F(EffectTest, DeviceLossFollowsTheBackEndType) {
  const struct {
    int32_t type;
    int32_t release;
    Calls releaseCalls;
    int32_t restore;
    bool newProgram;
  } cases[] = {
      {1, 6, {"program.releaseDeviceResources P"}, 6, false},
      {2, 6, {"program.releaseDeviceResources P"}, 6, false},
      {0, 0, {"program.releaseDeviceObjects P"}, 0, true},
      {3, 0, {"program.releaseDeviceObjects P"}, 0, true},
  };
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes("x", 1);
  for (const auto& c : cases) {
    m_manager->setBackendType(c.type);
    log().programDeviceResources = 6;
    // A code each type builds.
    ZSmartPtr<ZGLEffectCode> code = namesCode();
    if (c.type == 0) code = ZGLEffectTypedSourceCode::create(str("v").get(), str("f").get(), nullptr);
    if (c.type == 1 || c.type == 2) code = ZGLEffectSourceCode::create(str("s").get(), nullptr);
    const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, code.get());
    EXPECT_EQ(effect->releaseDeviceResources(), -1) << "no program yet";
    EXPECT_EQ(effect->restoreDeviceResources(), -1) << "no program yet";
    EXPECT_EQ(effect->reload(), -1) << "no program yet";
    ASSERT_TRUE(effect->prepare(m_manager.get())) << c.type;
    static_cast<RecordingProgram*>(effect->program())->setName("P");
    log().clear();
    EXPECT_EQ(effect->releaseDeviceResources(), c.release) << "type " << c.type;
    EXPECT_EQ(log().calls, c.releaseCalls) << "type " << c.type;
    ZGLProgram* old = effect->program();
    EXPECT_EQ(effect->restoreDeviceResources(), c.restore) << "type " << c.type;
    EXPECT_EQ(effect->program() != old, c.newProgram) << "type " << c.type;
    EXPECT_EQ(m_manager->registeredEffectCount(), 1u);
    // An unknown type answers −1 everywhere.
    m_manager->setBackendType(9);
    EXPECT_EQ(effect->releaseDeviceResources(), -1);
    EXPECT_EQ(effect->restoreDeviceResources(), -1);
    EXPECT_EQ(effect->reload(), -1);
  }
  EXPECT_EQ(m_manager->registeredEffectCount(), 0u);
}

TEST_F(EffectTest, ARestoreThatCannotBuildKeepsTheOldProgramAndAnswersMinusOne) {
  const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, namesCode().get());
  ASSERT_TRUE(effect->prepare(m_manager.get()));
  ZGLProgram* old = effect->program();
  log().programInit = -1;
  EXPECT_EQ(effect->restoreDeviceResources(), -1);
  EXPECT_EQ(effect->program(), old);
  EXPECT_EQ(m_manager->registeredEffectCount(), 1u);
}

TEST_F(EffectTest, ReloadUsesTheReloadFormOfTheTypeAndResolvesAgainOnSuccess) {
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes("x", 1);
  const struct {
    const char* name;
    int32_t type;
    ZSmartPtr<ZGLEffectCode> code;
    int32_t programAnswer;
    int32_t result;
    const char* reload;  // null: no reload call
    bool resolves;
  } cases[] = {
      {"sources on 0", 0, ZGLEffectTypedSourceCode::create(str("v").get(), str("f").get(), defines({{"A", "1"}}).get()),
       0, 0, "program.reloadFromSources #define A 1\nv|#define A 1\nf", true},
      {"source on 1", 1, ZGLEffectSourceCode::create(str("s").get(), nullptr), 0, 0, "program.reloadFromSource s",
       true},
      {"byte code on 2", 2, ZGLEffectTypedByteCode::create(bytes.get(), bytes.get(), nullptr), 0, 0,
       "program.reloadFromByteCode", true},
      {"names on 3", 3, namesCode(), 0, 0, "program.reloadFromFunctionNames vertex_fn fragment_fn", true},
      {"names on 3 failing", 3, namesCode(), -7, -7, "program.reloadFromFunctionNames vertex_fn fragment_fn", false},
      {"library on 3", 3,
       ZGLEffectTypedLibraryNames::create(bytes.get(), str("lv").get(), str("lf").get(), ZDictionary::create().get()),
       0, -1, nullptr, false},
  };
  for (const auto& c : cases) {
    m_manager->setBackendType(c.type);
    const ZSmartPtr<ZGLEffect> effect = ZGLEffect::create(1, c.code.get());
    ASSERT_TRUE(effect->prepare(m_manager.get())) << c.name;
    log().clear();
    log().programReload = c.programAnswer;
    EXPECT_EQ(effect->reload(), c.result) << c.name;
    EXPECT_EQ(log().callsStartingWith("program.reload"), c.reload ? Calls{c.reload} : Calls{}) << c.name;
    EXPECT_EQ(log().callsStartingWith("program.uniformLocation").size(), c.resolves ? 23u : 0u) << c.name;
  }
  // Incomplete code is not reloaded.
  m_manager->setBackendType(3);
  const ZSmartPtr<ZGLEffect> incomplete =
      ZGLEffect::create(1, ZGLEffectTypedNames::create(str("v").get(), str("f").get(), nullptr).get());
  ASSERT_TRUE(incomplete->prepare(m_manager.get()));
  log().clear();
  EXPECT_EQ(incomplete->reload(), -1);
  EXPECT_EQ(log().calls, Calls{});
}

// --- The repository.

TEST(ZGLShaderRepoTest, AddingTwoEffectsWithTheSameIdKeepsTheSecond) {
  const ZSmartPtr<ZGLShaderRepo> repo = ZGLShaderRepo::create();
  const ZSmartPtr<ZGLEffect> first = ZGLEffect::create(7, namesCode().get());
  const ZSmartPtr<ZGLEffect> second = ZGLEffect::create(7, namesCode().get());
  repo->addEffect(first.get());
  repo->addEffect(second.get());
  EXPECT_EQ(repo->effectWithId(7).get(), second.get());
  EXPECT_FALSE(repo->effectWithId(8)) << "an id nobody added";
}

TEST(ZGLShaderRepoTest, EffectForRequestFindsKeepsOrCopiesByTheRequest) {
  const ZSmartPtr<ZGLShaderRepo> repo = ZGLShaderRepo::create();
  const ZSmartPtr<ZGLEffect> base =
      ZGLEffect::create(3, ZGLEffectSourceCode::create(str("s").get(), defines({{"A", "1"}}).get()).get());
  repo->addEffect(base.get());

  EXPECT_FALSE(repo->effectForRequest(nullptr));
  EXPECT_FALSE(repo->effectForRequest(ZGLEffectRequest::create(3, nullptr).get()))
      << "a request without defines is never made";
  EXPECT_FALSE(repo->effectForRequest(ZGLEffectRequest::create(4, defines({{"B", "2"}}).get()).get()))
      << "no effect of that id";

  const ZSmartPtr<ZGLEffect> made =
      repo->effectForRequest(ZGLEffectRequest::create(3, defines({{"B", "2"}}).get()).get());
  ASSERT_TRUE(made);
  EXPECT_NE(made.get(), base.get());
  EXPECT_EQ(made->effectId(), 3);
  const ZDictionary* madeDefines = zCastBorrowed<ZGLEffectSourceCode>(made->code())->defines();
  EXPECT_EQ(stringFor(madeDefines, "A"), "1");
  EXPECT_EQ(stringFor(madeDefines, "B"), "2");
  // An equal request (another object) finds the kept effect; a different one
  // makes its own.
  EXPECT_EQ(repo->effectForRequest(ZGLEffectRequest::create(3, defines({{"B", "2"}}).get()).get()).get(), made.get());
  const ZSmartPtr<ZGLEffect> other =
      repo->effectForRequest(ZGLEffectRequest::create(3, defines({{"B", "5"}}).get()).get());
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), made.get());
  EXPECT_EQ(repo->effectWithId(3).get(), base.get()) << "the id still finds the effect it was added with";
}

TEST(ZGLShaderRepoTest, RequestsAreEqualByIdAndDefines) {
  const ZSmartPtr<ZGLEffectRequest> a = ZGLEffectRequest::create(3, defines({{"B", "2"}}).get());
  const struct {
    const char* name;
    ZSmartPtr<ZGLEffectRequest> other;
    bool equal;
  } cases[] = {
      {"same id and defines", ZGLEffectRequest::create(3, defines({{"B", "2"}}).get()), true},
      {"other id", ZGLEffectRequest::create(4, defines({{"B", "2"}}).get()), false},
      {"other value", ZGLEffectRequest::create(3, defines({{"B", "3"}}).get()), false},
      {"no defines", ZGLEffectRequest::create(3, nullptr), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a->isEqual(c.other.get()), c.equal) << c.name;
    EXPECT_EQ(c.other->isEqual(a.get()), c.equal) << c.name;
    if (c.equal) {
      EXPECT_EQ(a->hash(), c.other->hash()) << c.name;
    }
  }
  EXPECT_FALSE(a->isEqual(ZNumber::numberWithInt(3).get()));
}

// --- Shader creators.

class MetalEffectsCreator final : public ZGLShaderCreator {
 public:
  static constexpr char kClassName[] = "TestMetalEffectsCreator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MetalEffectsCreator, ZGLShaderCreator>(this, name); }
  static ZObject* make() { return new MetalEffectsCreator(); }

  void createEffects(ZGLShaderRepo* repository) override {
    repository->addEffect(ZGLEffect::create(100, namesCode().get()).get());
    repository->addEffect(ZGLEffect::create(101, namesCode().get()).get());
  }
  int32_t backendType() override { return kZGLBackendMetal; }
};

class DirectXEffectsCreator final : public ZGLShaderCreator {
 public:
  static constexpr char kClassName[] = "TestDirectXEffectsCreator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DirectXEffectsCreator, ZGLShaderCreator>(this, name); }
  static ZObject* make() { return new DirectXEffectsCreator(); }

  void createEffects(ZGLShaderRepo* repository) override {
    repository->addEffect(ZGLEffect::create(200, namesCode().get()).get());
  }
  int32_t backendType() override { return kZGLBackendDirectX11; }
};

// Registered under the interface name but no creator.
class NotACreator final : public ZObject {
 public:
  static constexpr char kClassName[] = "TestNotACreator";
  ZClassName className() const override { return kClassName; }
  static ZObject* make() { return new NotACreator(); }
};

TEST(ZGLShaderCreatorTest, EveryCreatorOfTheBackEndTypeAddsItsEffects) {
  const ZSmartPtr<ZClassFactory> registry = ZClassFactory::create();
  registry->registerImplementation(NotACreator::kClassName, ZGLShaderCreator::kClassName, &NotACreator::make, 3);
  registry->registerImplementation(MetalEffectsCreator::kClassName, ZGLShaderCreator::kClassName,
                                   &MetalEffectsCreator::make, 1);
  registry->registerImplementation(DirectXEffectsCreator::kClassName, ZGLShaderCreator::kClassName,
                                   &DirectXEffectsCreator::make, 2);
  const struct {
    int32_t type;
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
  } cases[] = {
      {kZGLBackendMetal, {100, 101}, {200}},
      {kZGLBackendDirectX11, {200}, {100, 101}},
      {kZGLBackendOpenGL, {}, {100, 101, 200}},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZGLShaderRepo> repo = ZGLShaderRepo::create();
    ZGLShaderRepo::createEffectsFromCreators(repo.get(), c.type, registry.get());
    for (const int32_t id : c.present) EXPECT_TRUE(repo->effectWithId(id)) << "type " << c.type << " id " << id;
    for (const int32_t id : c.absent) EXPECT_FALSE(repo->effectWithId(id)) << "type " << c.type << " id " << id;
  }
  // The effects come without programs: they are built on first use.
  const ZSmartPtr<ZGLShaderRepo> repo = ZGLShaderRepo::create();
  ZGLShaderRepo::createEffectsFromCreators(repo.get(), kZGLBackendMetal, registry.get());
  EXPECT_EQ(repo->effectWithId(100)->program(), nullptr);
}

}  // namespace
}  // namespace backend_test
