#include "foundation/ZFileHandle.h"

#include <algorithm>
#include <climits>

#include "foundation/ZData.h"

ZSmartPtr<ZMutableData> ZFileHandle::readToEnd() {
  const int64_t start = position();
  if (start < 0) return nullptr;
  const int64_t end = seekToEnd();
  if (end < 0 || seek(start) != 0) return nullptr;
  const int64_t wanted = std::min<int64_t>(std::max<int64_t>(end - start, 0), INT_MAX);
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithLength(static_cast<uint64_t>(wanted));
  // Nothing left to read is an empty result, not a failed read of 0 bytes.
  if (!data || wanted == 0) return data;
  int64_t count = 0;
  if (read(data->mutableBytes(), static_cast<uint64_t>(wanted), &count) != 0) return nullptr;
  data->setLength(static_cast<uint64_t>(count));
  return data;
}
