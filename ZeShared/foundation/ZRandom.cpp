#include "foundation/ZRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"

int32_t zRandom() {
  static std::once_flag seeded;
  std::call_once(seeded, [] { srandom(static_cast<uint32_t>(zMicrosecondsSince1970())); });
  return static_cast<int32_t>(random());
}

int32_t zRandomBytes(void* buffer, int64_t size) {
  if (size < 0 || (size > 0 && !buffer)) return kZResultFail;
  auto* next = static_cast<unsigned char*>(buffer);
  int64_t missing = size;
  while (missing > 0) {
    // Large requests come back in pieces, and a signal can cut one short.
    const ssize_t done = getrandom(next, static_cast<size_t>(missing), 0);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return kZResultFail;
    next += done;
    missing -= done;
  }
  return 0;
}

ZSmartPtr<ZRandomStream> ZRandomStream::create() { return ZClassFactory::shared()->createInstanceOf<ZRandomStream>(); }
