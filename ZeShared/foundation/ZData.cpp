#include "foundation/ZData.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/ZFileHandle.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

struct FreeDeleter {
  void operator()(void* block) const { zFree(block); }
};

bool rangeInside(uint64_t location, uint64_t length, uint64_t total) {
  return location <= total && length <= total - location;
}

}  // namespace

// ---------------------------------------------------------------------------
// ZData

ZData::~ZData() {
  if (!m_borrowed) zFree(m_bytes);
}

ZSmartPtr<ZData> ZData::createWithBytes(const void* bytes, uint64_t length) {
  ZSmartPtr<ZData> data(new ZData());
  if (bytes && length > 0) {
    data->m_bytes = static_cast<uint8_t*>(zMalloc(length));
    if (!data->m_bytes) return nullptr;
    std::memcpy(data->m_bytes, bytes, length);
    data->m_length = length;
  }
  return data;
}

ZSmartPtr<ZData> ZData::createWithBytesNoCopy(void* bytes, uint64_t length, bool freeWhenDone) {
  ZSmartPtr<ZData> data(new ZData());
  if (!bytes || length == 0) {
    // The caller handed the block over; an empty data has nowhere to keep it.
    if (freeWhenDone) zFree(bytes);
    return data;
  }
  data->m_bytes = static_cast<uint8_t*>(bytes);
  data->m_length = length;
  data->m_borrowed = !freeWhenDone;
  return data;
}

ZSmartPtr<ZData> ZData::createWithContentsOfFile(const ZString* path) {
  constexpr uint64_t kPiece = 2048;
  ZSmartPtr<ZFileHandle> handle;
  if (ZFileHandle::openForReading(path, &handle) != 0) return nullptr;
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  for (;;) {
    const uint64_t length = data->length();
    if (data->setLength(length + kPiece) != 0) return nullptr;
    int64_t count = 0;
    const int32_t result = handle->read(data->mutableBytes() + length, kPiece, &count);
    if (result == kZResultEndOfStream) {
      data->setLength(length);
      return data;
    }
    if (result != 0) return nullptr;
    data->setLength(length + static_cast<uint64_t>(count));
  }
}

void ZData::getBytes(void* destination, uint64_t length) const {
  const uint64_t count = std::min(length, m_length);
  if (destination && count > 0) std::memcpy(destination, m_bytes, count);
}

ZSmartPtr<ZData> ZData::subdataWithRange(uint64_t location, uint64_t length) const {
  if (!rangeInside(location, length, m_length)) return nullptr;
  return createWithBytes(length > 0 ? m_bytes + location : nullptr, length);
}

bool ZData::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZData* data = zCastBorrowed<ZData>(other);
  if (!data) return false;
  const uint8_t* a = bytes();
  const uint8_t* b = data->bytes();
  if (!a && !b) return true;
  const uint64_t count = length();
  if (count != data->length()) return false;
  return count == 0 || std::memcmp(a, b, count) == 0;
}

uint64_t ZData::hash() const {
  const uint8_t* at = bytes();
  if (!at) return 0;
  const uint64_t count = length();
  const uint64_t words = std::min<uint64_t>(count / 8, 16);
  uint64_t result = count;
  for (uint64_t w = 0; w < words; ++w, at += 8) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= static_cast<uint64_t>(at[b]) << (8 * b);
    result ^= word;
  }
  return result;
}

ZSmartPtr<ZString> ZData::description() const {
  const uint64_t count = length();
  return ZString::createWithCFormat("<ZData: %llu byte%s>", static_cast<unsigned long long>(count),
                                    count == 1 ? "" : "s");
}

ZSmartPtr<ZObject> ZData::copy() const { return createWithBytes(bytes(), length()); }

ZSmartPtr<ZObject> ZData::mutableCopy() const { return ZMutableData::createWithBytes(bytes(), length()); }

ZRange ZData::rangeOfBytes(const ZData* data, const void* needle, uint64_t needleLength, ZDataSearchOptions options,
                           ZRange range) {
  if (!data || range.location < 0 || range.length < 0) return ZRange::notFound();
  const uint64_t location = static_cast<uint64_t>(range.location);
  const uint64_t length = static_cast<uint64_t>(range.length);
  if (!rangeInside(location, length, data->length()) || length < needleLength) return ZRange::notFound();
  if (needleLength == 0) return {range.location, 0};
  if (!needle) return ZRange::notFound();

  const uint8_t* bytes = data->bytes();
  const auto found = [&](uint64_t at) { return ZRange{static_cast<int64_t>(at), static_cast<int64_t>(needleLength)}; };
  if (options & kZDataSearchAnchored) {
    if (std::memcmp(bytes + location, needle, needleLength) == 0) return found(location);
    const uint64_t last = location + length - needleLength;
    if (std::memcmp(bytes + last, needle, needleLength) == 0) return found(last);
    return ZRange::notFound();
  }
  const void* match = memmem(bytes + location, length, needle, needleLength);
  return match ? found(static_cast<uint64_t>(static_cast<const uint8_t*>(match) - bytes)) : ZRange::notFound();
}

ZRange ZData::rangeOfBytes(const ZData* data, const void* needle, uint64_t needleLength, ZDataSearchOptions options) {
  if (!data) return ZRange::notFound();
  return rangeOfBytes(data, needle, needleLength, options, {0, static_cast<int64_t>(data->length())});
}

ZRange ZData::rangeOfData(const ZData* data, const ZData* needle, ZDataSearchOptions options, ZRange range) {
  if (!needle) return ZRange::notFound();
  return rangeOfBytes(data, needle->bytes(), needle->length(), options, range);
}

ZSmartPtr<ZMutableString> ZData::hexString(const ZData* data) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (!data) return text;
  const uint8_t* at = data->bytes();
  uint64_t remaining = data->length();
  char16_t digits[512];
  while (remaining > 0) {
    const uint64_t chunk = std::min<uint64_t>(remaining, sizeof digits / sizeof digits[0] / 2);
    for (uint64_t i = 0; i < chunk; ++i) zHexByteToUTF16(at[i], digits + 2 * i, false);
    text->appendCharacters(digits, static_cast<int64_t>(2 * chunk));
    at += chunk;
    remaining -= chunk;
  }
  return text;
}

// ---------------------------------------------------------------------------
// ZMutableData

ZSmartPtr<ZMutableData> ZMutableData::create() { return ZSmartPtr<ZMutableData>(new ZMutableData()); }

ZSmartPtr<ZMutableData> ZMutableData::createWithBytes(const void* bytes, uint64_t length) {
  ZSmartPtr<ZMutableData> data = create();
  if (bytes && data->appendBytes(bytes, length) != 0) return nullptr;
  return data;
}

ZSmartPtr<ZMutableData> ZMutableData::createWithCapacity(uint64_t capacity) {
  if (capacity > kMaximumLength) return nullptr;
  ZSmartPtr<ZMutableData> data = create();
  if (capacity > 0) {
    data->m_bytes = static_cast<uint8_t*>(zMalloc(capacity));
    if (!data->m_bytes) return nullptr;
    data->m_capacity = capacity;
    data->m_minimumCapacity = capacity;
  }
  return data;
}

ZSmartPtr<ZMutableData> ZMutableData::createWithLength(uint64_t length) {
  ZSmartPtr<ZMutableData> data = create();
  if (data->setLength(length) != 0) return nullptr;
  zZeroMemory(data->m_bytes, length);
  return data;
}

int32_t ZMutableData::setLength(uint64_t length) {
  if (length > kMaximumLength) return kZResultOverflow;
  uint64_t size = 8;
  while (size < length) size *= 2;

  if (2 * size < m_capacity && size > m_minimumCapacity) {
    // Shrinking keeps the old block when the allocator cannot move it.
    if (void* block = zRealloc(m_bytes, size)) {
      m_bytes = static_cast<uint8_t*>(block);
      m_capacity = size;
    }
  } else if (m_capacity < length) {
    void* block = zRealloc(m_bytes, size);
    if (!block) return kZResultFail;
    m_bytes = static_cast<uint8_t*>(block);
    m_capacity = size;
  }
  m_length = length;
  return 0;
}

bool ZMutableData::overlapsBlock(const void* bytes, uint64_t length) const {
  if (!m_bytes || !bytes || length == 0) return false;
  const auto start = reinterpret_cast<uintptr_t>(bytes);
  const auto block = reinterpret_cast<uintptr_t>(m_bytes);
  return start < block + m_capacity && block < start + length;
}

int32_t ZMutableData::appendBytes(const void* bytes, uint64_t length) {
  if (length == 0) return 0;
  if (!bytes) return kZResultInvalidArguments;
  if (length > kMaximumLength - m_length) return kZResultOverflow;
  const uint64_t old = m_length;
  if (overlapsBlock(bytes, length)) {
    // Find the source again by its offset once the block may have moved.
    const uint64_t offset = static_cast<uint64_t>(static_cast<const uint8_t*>(bytes) - m_bytes);
    if (const int32_t result = setLength(old + length); result != 0) return result;
    std::memmove(m_bytes + old, m_bytes + offset, length);
    return 0;
  }
  if (const int32_t result = setLength(old + length); result != 0) return result;
  std::memcpy(m_bytes + old, bytes, length);
  return 0;
}

int32_t ZMutableData::appendData(const ZData* other) {
  if (!other) return 0;
  return appendBytes(other->bytes(), other->length());
}

int32_t ZMutableData::replaceBytesInRange(uint64_t location, uint64_t length, const void* source,
                                          uint64_t sourceLength) {
  if (!rangeInside(location, length, m_length)) return kZResultInvalidArguments;
  const uint64_t kept = m_length - length;
  if (sourceLength > kMaximumLength - kept) return kZResultOverflow;

  // Moving the tail or reallocating would overwrite or free bytes taken from
  // this data itself, so those are copied aside first.
  std::unique_ptr<void, FreeDeleter> aside;
  if (source && overlapsBlock(source, sourceLength)) {
    aside.reset(zMalloc(sourceLength));
    if (!aside) return kZResultFail;
    std::memcpy(aside.get(), source, sourceLength);
    source = aside.get();
  }

  const uint64_t old = m_length;
  const uint64_t tail = old - location - length;
  if (sourceLength < length) {
    if (source && sourceLength > 0) std::memcpy(m_bytes + location, source, sourceLength);
    if (tail > 0) std::memmove(m_bytes + location + sourceLength, m_bytes + location + length, tail);
    return setLength(kept + sourceLength);
  }
  if (sourceLength != length) {
    if (const int32_t result = setLength(kept + sourceLength); result != 0) return result;
    if (tail > 0) std::memmove(m_bytes + location + sourceLength, m_bytes + location + length, tail);
  }
  if (source && sourceLength > 0) std::memcpy(m_bytes + location, source, sourceLength);
  return 0;
}
