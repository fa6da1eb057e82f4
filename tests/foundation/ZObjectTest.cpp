#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/ZAllocation.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

namespace {

// Interfaces of the shape the system uses: one extends another.
class MTestSource : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MTestSource";
  using InterfaceParent = MObject;
  virtual int sourceValue() = 0;
};

class MTestNativeSource : public MTestSource {
 public:
  static constexpr char kClassName[] = "MTestNativeSource";
  using InterfaceParent = MTestSource;
  virtual int nativeDescriptor() = 0;
};

class MTestCancellable : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MTestCancellable";
  using InterfaceParent = MObject;
  virtual void cancel() = 0;
};

std::atomic<int> g_destroyed{0};

class TestBase : public ZObject {
 public:
  static constexpr char kClassName[] = "TestBase";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestBase, ZObject>(this, name); }
  void destroy() override {
    ++g_destroyed;
    ZObject::destroy();
  }
  int m_baseField = 7;
};

class TestDerived : public TestBase, public MTestNativeSource, public MTestCancellable {
 public:
  static constexpr char kClassName[] = "TestDerived";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<TestDerived, TestBase, MTestNativeSource, MTestCancellable>(this, name);
  }
  int sourceValue() override { return 11; }
  int nativeDescriptor() override { return 22; }
  void cancel() override { m_cancelled = true; }
  bool m_cancelled = false;
};

class ZObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = 0; }
};

TEST_F(ZObjectTest, CountStartsAtZeroAndDestroyRunsOnceAtLastRelease) {
  TestDerived* raw = new TestDerived();
  EXPECT_EQ(raw->retainCount(), 0);
  {
    ZSmartPtr<TestDerived> owner(raw);
    EXPECT_EQ(raw->retainCount(), 1);
    ZSmartPtr<TestDerived> second = owner;
    EXPECT_EQ(raw->retainCount(), 2);
    second = nullptr;
    EXPECT_EQ(g_destroyed, 0);
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ZObjectTest, ZNewHandsOutTheFirstReference) {
  ZSmartPtr<TestBase> object = zNew<TestBase>();
  EXPECT_EQ(object->retainCount(), 1);
  object = nullptr;
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ZObjectTest, CastsFollowTheClassChainAndInterfaces) {
  ZSmartPtr<TestDerived> object = zNew<TestDerived>();
  TestDerived* raw = object.get();
  EXPECT_EQ(raw->castTo(TestDerived::kClassName), static_cast<void*>(raw));
  EXPECT_EQ(raw->castTo(TestBase::kClassName), static_cast<void*>(static_cast<TestBase*>(raw)));
  EXPECT_EQ(raw->castTo(ZObject::kClassName), static_cast<void*>(static_cast<ZObject*>(raw)));
  EXPECT_EQ(raw->castTo(MTestNativeSource::kClassName), static_cast<void*>(static_cast<MTestNativeSource*>(raw)));
  // An extended interface gives the same table as the interface that extends it.
  EXPECT_EQ(raw->castTo(MTestSource::kClassName), static_cast<void*>(static_cast<MTestSource*>(raw)));
  EXPECT_EQ(raw->castTo(MTestCancellable::kClassName), static_cast<void*>(static_cast<MTestCancellable*>(raw)));
  EXPECT_EQ(raw->castTo(ZString::kClassName), nullptr);

  MTestSource* source = zCastBorrowed<MTestSource>(raw);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->sourceValue(), 11);
  MTestCancellable* cancellable = zCastBorrowed<MTestCancellable>(source);
  ASSERT_NE(cancellable, nullptr);
  cancellable->cancel();
  EXPECT_TRUE(raw->m_cancelled);
  // The cast neither retains nor releases.
  EXPECT_EQ(raw->retainCount(), 1);
}

TEST_F(ZObjectTest, MObjectIsTheSameTableWhicheverRouteTheCastTakes) {
  ZSmartPtr<TestDerived> object = zNew<TestDerived>();
  void* fromObject = object->castTo(MObject::kClassName);
  MTestCancellable* cancellable = zCastBorrowed<MTestCancellable>(object.get());
  void* fromInterface = cancellable->castTo(MObject::kClassName);
  EXPECT_EQ(fromObject, fromInterface);
  EXPECT_EQ(static_cast<MObject*>(fromObject)->primaryObject(), static_cast<ZObject*>(object.get()));
  EXPECT_EQ(cancellable->primaryObject(), static_cast<ZObject*>(object.get()));
  EXPECT_EQ(cancellable->className(), TestDerived::kClassName);
}

TEST_F(ZObjectTest, CastComparesNamePointersNotTexts) {
  ZSmartPtr<TestDerived> object = zNew<TestDerived>();
  const char copy[] = "TestDerived";
  EXPECT_EQ(object->castTo(copy), nullptr);
  const char objectCopy[] = "ZObject";
  EXPECT_EQ(object->castTo(objectCopy), nullptr);
}

TEST_F(ZObjectTest, TypedCastRetainsAndFailsToNull) {
  ZSmartPtr<TestDerived> object = zNew<TestDerived>();
  {
    ZSmartPtr<MTestNativeSource> source = zCast<MTestNativeSource>(object);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->nativeDescriptor(), 22);
    EXPECT_EQ(object->retainCount(), 2);
    ZSmartPtr<ZString> notString = zCast<ZString>(object);
    EXPECT_FALSE(notString);
    EXPECT_EQ(object->retainCount(), 2);
  }
  EXPECT_EQ(object->retainCount(), 1);
  EXPECT_FALSE(zCast<TestBase>(static_cast<MObject*>(nullptr)));
}

TEST_F(ZObjectTest, InterfaceReferencesCountInThePrimaryObject) {
  TestDerived* raw = new TestDerived();
  MTestCancellable* cancellable = static_cast<MTestCancellable*>(raw);
  EXPECT_EQ(retainInterface(cancellable), static_cast<ZObject*>(raw));
  EXPECT_EQ(raw->retainCount(), 1);
  {
    ZSmartPtr<MTestCancellable> held(cancellable);
    EXPECT_EQ(raw->retainCount(), 2);
  }
  EXPECT_EQ(raw->retainCount(), 1);
  releaseInterface(cancellable);
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ZObjectTest, BaseOperations) {
  ZSmartPtr<TestBase> a = zNew<TestBase>();
  ZSmartPtr<TestBase> b = zNew<TestBase>();
  EXPECT_TRUE(a->isEqual(a.get()));
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), reinterpret_cast<uintptr_t>(a.get()));
  EXPECT_FALSE(a->copy());
  EXPECT_FALSE(a->mutableCopy());
  EXPECT_EQ(a->cocoaObject(), nullptr);
  ZSmartPtr<ZString> description = a->description();
  ASSERT_TRUE(description);
  EXPECT_STREQ(description->utf8String(), "TestBase");
}

TEST_F(ZObjectTest, IsEqualObjectsHandlesNulls) {
  ZSmartPtr<TestBase> a = zNew<TestBase>();
  EXPECT_TRUE(ZObject::isEqualObjects(nullptr, nullptr));
  EXPECT_FALSE(ZObject::isEqualObjects(a.get(), nullptr));
  EXPECT_FALSE(ZObject::isEqualObjects(nullptr, a.get()));
  EXPECT_TRUE(ZObject::isEqualObjects(a.get(), a.get()));
  ZObject::retain(nullptr);
  ZObject::release(nullptr);
}

TEST_F(ZObjectTest, SmartPointerAssignmentRetainsBeforeReleasing) {
  ZSmartPtr<TestBase> object = zNew<TestBase>();
  TestBase* raw = object.get();
  // Self-assignment through a copy of the only reference must not destroy.
  object = ZSmartPtr<TestBase>(raw);
  object.reset(raw);
  // Through a reference, so the compiler does not take it for a slip.
  const ZSmartPtr<TestBase>& same = object;
  object = same;
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(raw->retainCount(), 1);
  TestBase* detached = object.detach();
  EXPECT_FALSE(object);
  ZSmartPtr<TestBase> adopted = ZSmartPtr<TestBase>::adopt(detached);
  EXPECT_EQ(detached->retainCount(), 1);
  ZSmartPtr<ZObject> base = std::move(adopted);
  EXPECT_FALSE(adopted);
  EXPECT_EQ(detached->retainCount(), 1);
}

TEST_F(ZObjectTest, ReleasesFromManyThreadsDestroyExactlyOnce) {
  for (int round = 0; round < 50; ++round) {
    TestBase* raw = new TestBase();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    for (int i = 0; i < kThreads * kPerThread; ++i) ZObject::retain(raw);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([raw] {
        for (int i = 0; i < kPerThread; ++i) ZObject::release(raw);
      });
    for (auto& thread : threads) thread.join();
    // Exactly one release took the count from 1 to 0.
    EXPECT_EQ(g_destroyed, round + 1);
  }
}

TEST(ZAllocationTest, Wrappers) {
  auto* block = static_cast<uint8_t*>(zCalloc(32));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0);
  block = static_cast<uint8_t*>(zRealloc(block, 64));
  block[63] = 1;
  zZeroMemory(block, 64);
  EXPECT_EQ(block[63], 0);
  EXPECT_EQ(zFreeChecked(block), nullptr);
  EXPECT_EQ(zFreeChecked(nullptr), nullptr);
}

struct CharacterCase {
  uint32_t code;
  bool letter, alphanumeric, space, hex;
  int digitValue;
};

TEST(ZCharacterTest, ClassesAndValues) {
  const CharacterCase cases[] = {
      {'A', true, true, false, true, 10},     {'Z', true, true, false, false, 35},
      {'a', true, true, false, true, 10},     {'z', true, true, false, false, 35},
      {'0', false, true, false, true, 0},     {'9', false, true, false, true, 9},
      {'@', false, false, false, false, -1},  {'[', false, false, false, false, -1},
      {'`', false, false, false, false, -1},  {'{', false, false, false, false, -1},
      {' ', false, false, true, false, -1},   {'\t', false, false, true, false, -1},
      {'\n', false, false, true, false, -1},  {'\r', false, false, true, false, -1},
      {11, false, false, false, false, -1},   {12, false, false, false, false, -1},
      {0xC1, false, false, false, false, -1}, {0xE1, false, false, false, false, -1},
      {'f', true, true, false, true, 15},     {'g', true, true, false, false, 16},
  };
  for (const CharacterCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(zIsASCIILetter(c.code), c.letter);
    EXPECT_EQ(zIsASCIIAlphanumeric(c.code), c.alphanumeric);
    EXPECT_EQ(zIsSpaceCharacter(c.code), c.space);
    EXPECT_EQ(zIsHexDigit(c.code), c.hex);
    EXPECT_EQ(zDigitValue(c.code), c.digitValue);
  }
}

TEST(ZCharacterTest, DigitInBase) {
  struct Case {
    uint32_t code, base;
    bool accepted;
  } cases[] = {
      {'9', 2, true},   {'c', 12, false}, {'b', 12, true},  {'B', 12, true}, {'C', 12, false},
      {'f', 16, true},  {'F', 16, true},  {'g', 16, false}, {'z', 36, true}, {'Z', 36, true},
      {'a', 10, false}, {'/', 10, false}, {':', 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.code) << " base " << c.base);
    EXPECT_EQ(zIsDigitInBase(c.code, c.base), c.accepted);
  }
}

TEST(ZCharacterTest, HexBytes) {
  char16_t out[2];
  zHexByteToUTF16(0x3A, out, true);
  EXPECT_EQ(out[0], u'3');
  EXPECT_EQ(out[1], u'A');
  zHexByteToUTF16(0x3A, out, false);
  EXPECT_EQ(out[0], u'3');
  EXPECT_EQ(out[1], u'a');
  zHexByteToUTF16(0xF0, out, false);
  EXPECT_EQ(out[0], u'f');
  EXPECT_EQ(out[1], u'0');
  for (int byte = 0; byte < 256; ++byte) {
    zHexByteToUTF16(static_cast<uint8_t>(byte), out, byte & 1);
    EXPECT_EQ(zHexPairToByte(out[0], out[1]), byte);
  }
}

}  // namespace
