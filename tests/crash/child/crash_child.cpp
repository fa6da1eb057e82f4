// The program the crash reporter's tests crash: it installs the reporter
// with the endpoint it is given, prints where its own code lies, and then
// ends the way its mode says. It trusts the receiver's test CA (named by
// CALYRA_CRASHSINK_CA) beside the system's roots.
//
//   crash_child MODE ENDPOINT
//   MODE: segv, abort, overflow (of the main thread's stack), exception, thread-exception, malloc (a fault inside
//   the allocator with its lock held), sigterm, sigpipe, idle, off-segv
//   (the reporter switched off, then a fault).

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "app/crash/CYCrashReporter.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CRASH_CHILD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CRASH_CHILD_SANITIZED 1
#endif

namespace {

class CrashSinkTrust final : public ZSSLSystemTrustOpenSSL {
 public:
  static constexpr char kClassName[] = "CrashSinkTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CrashSinkTrust, ZSSLSystemTrustOpenSSL>(this, name); }

  CrashSinkTrust() {
    const char* path = std::getenv("CALYRA_CRASHSINK_CA");
    ZSmartPtr<ZData> pem = path ? ZData::createWithContentsOfFile(zString(path).get()) : nullptr;
    ZSmartPtr<ZOpenSSLCertificate> ca = pem ? ZOpenSSLCertificate::createWithPEM(pem.get()) : nullptr;
    if (!ca) return;
    ZSmartPtr<ZMutableArray> anchors = ZMutableArray::create();
    anchors->addObject(ca);
    addAnchors(anchors.get());
  }
};

ZClassRegistration<CrashSinkTrust> s_trust(ZSSLSystemTrust::kClassName, 0);

// The allocator's lock, as a test hook sees every allocation: the armed
// allocation faults while holding it, so a crash path that allocates spins
// here for good.
std::atomic_flag s_allocatorLock = ATOMIC_FLAG_INIT;
std::atomic<bool> s_armed{false};
constexpr size_t kFaultingSize = 7777;
volatile uintptr_t s_faultAddress = 8;

[[noreturn]] void fault() {
  *reinterpret_cast<volatile int*>(s_faultAddress) = 1;
  std::abort();
}

// Recurses until the stack runs out, far before the limit.
volatile int s_depthLimit = 1 << 30;
int overflow(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= s_depthLimit) return frame[0];
  return overflow(depth + 1) + frame[0];
}

void throughAllocatorLock(size_t size) {
  while (s_allocatorLock.test_and_set(std::memory_order_acquire)) {
  }
  if (size == kFaultingSize && s_armed.load()) fault();
  s_allocatorLock.clear(std::memory_order_release);
}

}  // namespace

#ifdef CRASH_CHILD_SANITIZED
// The sanitizers own malloc; their hook runs inside every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace {
void installAllocatorHook() {
  __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t size) { throughAllocatorLock(size); },
                                            [](const volatile void*) { throughAllocatorLock(0); });
}
}  // namespace
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size) {
  throughAllocatorLock(size);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  throughAllocatorLock(0);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
  throughAllocatorLock(0);
  return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer) {
  throughAllocatorLock(0);
  __libc_free(pointer);
}
namespace {
void installAllocatorHook() {}
}  // namespace
#endif

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  CYCrashReporterSettings settings;
  settings.endpoint = argv[2];
  settings.enabled = mode != "off-segv";
  installAllocatorHook();
  const std::terminate_handler terminateBefore = std::get_terminate();
  struct sigaction before[64] = {};
  for (int signal : CYCrashReporter::crashSignals()) sigaction(signal, nullptr, &before[signal]);
  if (CYCrashReporter::install(settings) != 0) return 3;
  std::printf("text %p\n", reinterpret_cast<void*>(&fault));
  if (mode == "off-segv") {
    bool untouched = std::get_terminate() == terminateBefore;
    for (int signal : CYCrashReporter::crashSignals()) {
      struct sigaction current = {};
      sigaction(signal, nullptr, &current);
      untouched = untouched && current.sa_handler == before[signal].sa_handler;
    }
    std::printf("handlers: %s\n", untouched ? "none" : "installed");
  }
  std::fflush(stdout);

  if (mode == "segv" || mode == "off-segv") fault();
  if (mode == "abort") std::abort();
  if (mode == "overflow") return overflow(0);
  if (mode == "exception") {
    throw std::runtime_error("could not load https://user:pw@example.com/api?access_token=XYZ#top, access_token=XYZ");
  }
  if (mode == "thread-exception") {
    std::thread worker([] { throw std::logic_error("worker gave up"); });
    worker.join();
  }
  if (mode == "malloc") {
    s_armed = true;
    // Kept where the optimiser cannot drop the allocation.
    static void* volatile s_block;
    s_block = std::malloc(kFaultingSize);
    std::free(s_block);
  }
  if (mode == "sigterm") raise(SIGTERM);
  if (mode == "sigpipe") raise(SIGPIPE);
  return 0;
}
