#include "foundation/ZRandomStreamLinux.h"

#include <algorithm>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"

namespace {

ZClassRegistration<ZRandomStreamLinux> s_registration(ZRandomStream::kClassName);

// Bounds one read, so a huge request neither blocks long nor holds the
// generator for other threads.
constexpr uint64_t kLargestRead = 1 << 20;

}  // namespace

int32_t ZRandomStreamLinux::waitForDataWithTimeout(double) { return isCancelled() ? kZResultCancelled : 0; }

int32_t ZRandomStreamLinux::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  if (isCancelled()) return kZResultCancelled;
  const uint64_t length = std::min(size, kLargestRead);
  if (zRandomBytes(buffer, static_cast<int64_t>(length)) != 0) return kZResultFail;
  addBytesRead(length);
  if (count) *count = length;
  return 0;
}
