#pragma once
// The process-wide registry through which portable code obtains platform
// implementations and shared services by name: each class registers under its
// own name and under the interfaces or abstract classes it implements.
//
// Lookups by flags bit 0 (kZClassFactoryByPointer) compare the name pointer
// with class-name constants; without it, the text is compared.

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

// Allocates and constructs an object with reference count 0.
using ZCreateFunction = ZObject* (*)();

inline constexpr uint32_t kZClassFactoryByPointer = 1;

class ZClassFactory : public ZObject {
 public:
  static constexpr char kClassName[] = "ZClassFactory";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZClassFactory, ZObject>(this, name); }

  // The process-wide registry, created on first use and kept for the life of
  // the process.
  static ZSmartPtr<ZClassFactory> shared();
  // A registry of its own, apart from the shared one.
  static ZSmartPtr<ZClassFactory> create();

  void registerClass(ZClassName name, ZCreateFunction create);
  void registerImplementation(ZClassName className, ZClassName interfaceName, ZCreateFunction create, int32_t priority);

  // A new object of the index-th implementation of the name, or null.
  ZSmartPtr<ZObject> createInstance(uint32_t flags, const char* name, uint64_t index) const;
  uint64_t implementationCount(uint32_t flags, const char* name) const;
  // The one shared instance of the name (its first implementation), or null.
  // When several threads ask first at once, all get the same instance.
  ZSmartPtr<ZObject> sharedInstance(uint32_t flags, const char* name);

  // Typed forms by class-name constant.
  template <class T>
  ZSmartPtr<T> createInstanceOf(uint64_t index = 0) const {
    return zCast<T>(createInstance(kZClassFactoryByPointer, T::kClassName, index));
  }
  template <class T>
  ZSmartPtr<T> sharedInstanceOf() {
    return zCast<T>(sharedInstance(kZClassFactoryByPointer, T::kClassName));
  }

  // Keeps the object retained for at least that many seconds on the main
  // loop's clock, then releases it on the main thread: an object outlives its
  // last owner for a grace period.
  void retainForSeconds(ZObject* object, double seconds);

  // A registration made by a static initializer. Static initializers of
  // different units run in link order, so each carries a rank: registrations
  // are applied to the shared registry in ascending rank (then arrival), before
  // the first lookup, which makes the order of several implementations of one
  // name the same in every build.
  struct StaticRegistration {
    ZClassName className;
    ZClassName interfaceName;  // null: by class name only
    ZCreateFunction create;
    int32_t priority;
    int32_t rank;
  };
  static void registerStatic(const StaticRegistration& registration);

 protected:
  ZClassFactory() = default;
  ~ZClassFactory() override;

 private:
  struct Entry {
    ZClassName key;
    ZClassName className;
    ZCreateFunction create;
    int32_t priority;
    Entry* next;
  };

  static ZClassFactory* sharedFactory();
  static void applyPendingRegistrations();
  void apply(const StaticRegistration& registration);
  const Entry* lookup(uint32_t flags, const char* name, int64_t* tableIndex) const;
  void purgeRetained();

  mutable ZMutexInline m_mutex;
  std::condition_variable_any m_sharedCreated;
  ZTRawArray<int64_t> m_sharedIndexes{ZTRawArray<int64_t>::kGrowable};
  ZSmartPtr<ZMutableArray> m_sharedInstances = ZMutableArray::create();
  // Entries whose shared instance some thread is creating right now.
  std::vector<std::pair<int64_t, std::thread::id>> m_sharedInCreation;
  ZTRawArray<Entry> m_entries;
  struct RetainedObject {
    ZSmartPtr<ZObject> object;
    double expiry;
  };
  // In the order retained.
  std::vector<RetainedObject> m_retained;
};

// Registers T by its own name, and as an implementation of an interface when
// one is given:
//   static ZClassRegistration<ZIOLoop> s_registration(ZRunLoop::kClassName);
// `rank` orders several implementations of one name (lowest first).
template <class T>
class ZClassRegistration {
 public:
  explicit ZClassRegistration(ZClassName interfaceName = nullptr, int32_t priority = 1, int32_t rank = 0) {
    ZClassFactory::registerStatic({T::kClassName, interfaceName, &create, priority, rank});
  }

 private:
  static ZObject* create() { return new T(); }
};
