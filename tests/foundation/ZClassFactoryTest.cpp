#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RemoteConnectionStandIns.h"
#include "foundation/ZClassFactory.h"

namespace {

std::atomic<int> g_created{0};

template <const char* Name>
class Impl : public ZObject {
 public:
  static constexpr const char* kClassName = Name;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Impl, ZObject>(this, name); }
  static ZObject* create() {
    ++g_created;
    return new Impl();
  }
};

constexpr char kRunLoop[] = "ZRunLoop";
constexpr char kIOLoop[] = "ZIOLoop";
constexpr char kKey[] = "TestKey";
constexpr char kFirst[] = "First";
constexpr char kSecond[] = "Second";
constexpr char kThird[] = "Third";
constexpr char kLow[] = "Low";
constexpr char kHigh[] = "High";

using IOLoop = Impl<kIOLoop>;

std::vector<std::string> chain(const ZClassFactory& factory, ZClassName key) {
  std::vector<std::string> names;
  const uint64_t count = factory.implementationCount(kZClassFactoryByPointer, key);
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZObject> object = factory.createInstance(kZClassFactoryByPointer, key, i);
    names.push_back(object ? object->className() : "(null)");
  }
  return names;
}

TEST(ZClassFactoryTest, CreatesANewInstanceEachTime) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerImplementation(kIOLoop, kRunLoop, &IOLoop::create, 1);
  ZSmartPtr<ZObject> a = factory->createInstance(kZClassFactoryByPointer, kRunLoop, 0);
  ZSmartPtr<ZObject> b = factory->createInstance(kZClassFactoryByPointer, kRunLoop, 0);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->className(), kIOLoop);
  EXPECT_EQ(a->retainCount(), 1);
  EXPECT_FALSE(factory->createInstance(kZClassFactoryByPointer, kRunLoop, 1));
  // By its own class name too, and by text without the pointer flag. The
  // same text at another address is a copy made at run time: the optimiser
  // may give equal literals one address.
  EXPECT_TRUE(factory->createInstance(kZClassFactoryByPointer, kIOLoop, 0));
  const std::string sameText = kRunLoop;
  EXPECT_TRUE(factory->createInstance(0, sameText.c_str(), 0));
  EXPECT_FALSE(factory->createInstance(kZClassFactoryByPointer, sameText.c_str(), 0));
}

TEST(ZClassFactoryTest, UnknownNamesGiveNothing) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  EXPECT_FALSE(factory->createInstance(0, "CYGlobalPolicy", 0));
  EXPECT_FALSE(factory->sharedInstance(0, "CYGlobalPolicy"));
  EXPECT_EQ(factory->implementationCount(0, "CYGlobalPolicy"), 0u);
  EXPECT_FALSE(factory->createInstance(0, nullptr, 0));
}

TEST(ZClassFactoryTest, EqualPrioritiesChainFirstLastThenSecond) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerImplementation(kFirst, kKey, &Impl<kFirst>::create, 1);
  factory->registerImplementation(kSecond, kKey, &Impl<kSecond>::create, 1);
  factory->registerImplementation(kThird, kKey, &Impl<kThird>::create, 1);
  EXPECT_EQ(chain(*factory, kKey), (std::vector<std::string>{"First", "Third", "Second"}));
  // A class registered for itself only counts once.
  EXPECT_EQ(factory->implementationCount(kZClassFactoryByPointer, kFirst), 1u);
}

TEST(ZClassFactoryTest, PrioritiesOrderTheChain) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerImplementation(kFirst, kKey, &Impl<kFirst>::create, 5);
  factory->registerImplementation(kSecond, kKey, &Impl<kSecond>::create, 5);
  factory->registerImplementation(kLow, kKey, &Impl<kLow>::create, 2);
  factory->registerImplementation(kHigh, kKey, &Impl<kHigh>::create, 9);
  EXPECT_EQ(chain(*factory, kKey), (std::vector<std::string>{"Low", "First", "Second", "High"}));
}

TEST(ZClassFactoryTest, ConnectionClassesComeOutVNCThenVELAThenRDP) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::shared();
  EXPECT_EQ(chain(*factory, standin::Keys::kCYRemoteConnection),
            (std::vector<std::string>{"RFBConnection", "CYRemoteConnectionCYP", "RDPConnection"}));
}

TEST(ZClassFactoryTest, SharedInstanceIsOneObjectRetainedForEachCaller) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerImplementation(kIOLoop, kRunLoop, &IOLoop::create, 1);
  ZSmartPtr<ZObject> a = factory->sharedInstance(kZClassFactoryByPointer, kRunLoop);
  ZSmartPtr<ZObject> b = factory->sharedInstance(0, "ZRunLoop");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  // Two callers and the registry's own reference.
  EXPECT_EQ(a->retainCount(), 3);
  // The class's own name is another entry with its own shared instance.
  ZSmartPtr<ZObject> byClass = factory->sharedInstance(kZClassFactoryByPointer, kIOLoop);
  EXPECT_NE(byClass.get(), a.get());
}

constexpr char kSlow[] = "Slow";

class Slow : public ZObject {
 public:
  static constexpr const char* kClassName = kSlow;
  ZClassName className() const override { return kClassName; }
  static ZObject* create() {
    ++g_created;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return new Slow();
  }
};

TEST(ZClassFactoryTest, ConcurrentFirstRequestsShareOneInstance) {
  for (int round = 0; round < 5; ++round) {
    ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
    factory->registerClass(kSlow, &Slow::create);
    g_created = 0;
    constexpr int kThreads = 16;
    std::vector<ZObject*> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        seen[t] = factory->sharedInstance(kZClassFactoryByPointer, kSlow).get();
      });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(g_created, 1);
    for (ZObject* object : seen) EXPECT_EQ(object, seen[0]);
    EXPECT_NE(seen[0], nullptr);
  }
}

constexpr char kNested[] = "Nested";
ZClassFactory* g_nestedFactory = nullptr;

// A shared instance whose creation asks for another shared instance.
class Nested : public ZObject {
 public:
  static constexpr const char* kClassName = kNested;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Nested, ZObject>(this, name); }
  static ZObject* create() {
    auto* nested = new Nested();
    nested->m_inner = g_nestedFactory->sharedInstance(kZClassFactoryByPointer, kIOLoop);
    nested->m_self = g_nestedFactory->sharedInstance(kZClassFactoryByPointer, kNested);
    return nested;
  }
  ZSmartPtr<ZObject> m_inner;
  ZSmartPtr<ZObject> m_self;
};

TEST(ZClassFactoryTest, CreateFunctionMayAskForOtherSharedInstances) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  g_nestedFactory = factory.get();
  factory->registerClass(kIOLoop, &IOLoop::create);
  factory->registerClass(kNested, &Nested::create);
  ZSmartPtr<Nested> nested = zCast<Nested>(factory->sharedInstance(kZClassFactoryByPointer, kNested));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->m_inner.get(), factory->sharedInstance(kZClassFactoryByPointer, kIOLoop).get());
  // Asking for itself while being created gets nothing instead of waiting forever.
  EXPECT_FALSE(nested->m_self);
}

constexpr char kNothing[] = "Nothing";
ZObject* createNothing() { return nullptr; }

TEST(ZClassFactoryTest, CreateFunctionReturningNullGivesNull) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerClass(kNothing, &createNothing);
  EXPECT_FALSE(factory->createInstance(kZClassFactoryByPointer, kNothing, 0));
  EXPECT_FALSE(factory->sharedInstance(kZClassFactoryByPointer, kNothing));
}

TEST(ZClassFactoryTest, SecondRegistrationOfAClassIsLoggedAndIgnored) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::create();
  factory->registerClass(kFirst, &Impl<kFirst>::create);
  testing::internal::CaptureStdout();
  factory->registerClass(kFirst, &Impl<kSecond>::create);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Module First ALREADY REGISTERED!\n"), std::string::npos) << output;
  EXPECT_EQ(factory->createInstance(kZClassFactoryByPointer, kFirst, 0)->className(), kFirst);
}

TEST(ZClassFactoryTest, SharedRegistryIsOneObject) {
  EXPECT_EQ(ZClassFactory::shared().get(), ZClassFactory::shared().get());
}

}  // namespace
