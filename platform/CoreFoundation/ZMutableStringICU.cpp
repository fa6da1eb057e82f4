#include "platform/CoreFoundation/ZMutableStringICU.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "foundation/ZData.h"
#include "platform/CoreFoundation/ZStringCompareICU.h"
#include "platform/CoreFoundation/ZStringEncodingICU.h"

namespace {

// Guards the cached forms of every string, so two threads may ask one
// immutable string for its C string at once.
std::recursive_mutex& cacheMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex();  // lives until exit
  return *mutex;
}

// dataUsingEncoding converts on the stack when the worst case fits.
constexpr size_t kStackConversionBytes = 4094;

// Runs an ICU function that writes UTF-16 into a buffer and reports the
// length it needs: first into a guess, then once more at the reported size.
// False when ICU fails.
template <class Writer>
bool writeWithICU(std::u16string* out, size_t guess, Writer write) {
  out->resize(guess);
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = write(out->data(), static_cast<int32_t>(out->size()), &error);
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    out->resize(static_cast<size_t>(length));
    error = U_ZERO_ERROR;
    length = write(out->data(), static_cast<int32_t>(out->size()), &error);
  }
  if (U_FAILURE(error)) return false;
  out->resize(static_cast<size_t>(length));
  return true;
}

}  // namespace

// --- Creators.

ZSmartPtr<ZString> ZString::createWithCString(const char* bytes, ZStringEncoding encoding) {
  if (!bytes) return nullptr;
  return createWithBytes(bytes, std::strlen(bytes), encoding);
}

ZSmartPtr<ZString> ZString::createWithUTF8String(const char* bytes) {
  return createWithCString(bytes, kZStringEncodingUTF8);
}

ZSmartPtr<ZString> ZString::createWithBytes(const void* bytes, uint64_t length, ZStringEncoding encoding) {
  std::u16string text;
  if (length > 0 && !bytes) return nullptr;
  if (!zDecodeBytes(bytes, length, encoding, &text)) return nullptr;
  return ZMutableStringICU::createWithText(std::move(text), false);
}

ZSmartPtr<ZString> ZString::createWithData(const ZData* data, ZStringEncoding encoding) {
  if (!data) return nullptr;
  return createWithBytes(data->bytes(), data->length(), encoding);
}

ZSmartPtr<ZString> ZString::createWithFormatV(const ZString* format, ZFormatArgList args) {
  ZSmartPtr<ZMutableStringICU> string = ZMutableStringICU::createWithText({}, false);
  string->appendFormatV(format, args);
  return string;
}

ZSmartPtr<ZString> ZString::createWithCFormatV(const char* format, ZFormatArgList args) {
  ZSmartPtr<ZMutableStringICU> string = ZMutableStringICU::createWithText({}, false);
  string->appendCFormatV(format, args);
  return string;
}

ZSmartPtr<ZString> ZString::createWithCharacters(const char16_t* units, int64_t count) {
  return ZMutableStringICU::createWithText(std::u16string(units, static_cast<size_t>(count > 0 ? count : 0)), false);
}

ZSmartPtr<ZMutableString> ZMutableString::create() { return ZMutableStringICU::createWithText({}, true); }

ZSmartPtr<ZMutableString> ZMutableString::createWithCString(const char* bytes, ZStringEncoding encoding) {
  if (!bytes) return nullptr;
  return createWithBytes(bytes, std::strlen(bytes), encoding);
}

ZSmartPtr<ZMutableString> ZMutableString::createWithBytes(const void* bytes, uint64_t length,
                                                          ZStringEncoding encoding) {
  std::u16string text;
  if (length > 0 && !bytes) return nullptr;
  if (!zDecodeBytes(bytes, length, encoding, &text)) return nullptr;
  return ZMutableStringICU::createWithText(std::move(text), true);
}

ZSmartPtr<ZMutableString> ZMutableString::createWithData(const ZData* data, ZStringEncoding encoding) {
  if (!data) return nullptr;
  return createWithBytes(data->bytes(), data->length(), encoding);
}

ZSmartPtr<ZMutableString> ZMutableString::createWithString(const ZString* string) {
  ZSmartPtr<ZMutableString> copy = create();
  copy->appendString(string);
  return copy;
}

// --- The implementation.

ZSmartPtr<ZMutableStringICU> ZMutableStringICU::createWithText(std::u16string text, bool isMutable) {
  return ZSmartPtr<ZMutableStringICU>(new ZMutableStringICU(std::move(text), isMutable));
}

ZMutableStringICU::ZMutableStringICU(std::u16string text, bool isMutable)
    : m_text(std::move(text)), m_mutable(isMutable) {}

ZMutableStringICU::~ZMutableStringICU() { zFree(m_cache); }

bool ZMutableStringICU::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZMutableStringICU* string = zCastBorrowed<ZMutableStringICU>(other);
  if (!string || string->m_text.size() != m_text.size()) return false;
  // Two known hashes that differ settle it without reading the texts.
  const uint64_t mine = m_hash.load(std::memory_order_relaxed);
  const uint64_t theirs = string->m_hash.load(std::memory_order_relaxed);
  if (mine != kHashUnknown && theirs != kHashUnknown && mine != theirs) return false;
  return std::char_traits<char16_t>::compare(string->m_text.data(), m_text.data(), m_text.size()) == 0;
}

uint64_t ZMutableStringICU::hash() const {
  const uint64_t known = m_hash.load(std::memory_order_relaxed);
  if (known != kHashUnknown) return known;
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the units
  for (char16_t unit : m_text) {
    hash ^= unit;
    hash *= 0x100000001b3ull;
  }
  m_hash.store(hash, std::memory_order_relaxed);
  return hash;
}

ZSmartPtr<ZString> ZMutableStringICU::description() const {
  return ZSmartPtr<ZString>(const_cast<ZMutableStringICU*>(this));
}

ZSmartPtr<ZObject> ZMutableStringICU::copy() const { return createWithText(m_text, false); }

ZSmartPtr<ZObject> ZMutableStringICU::mutableCopy() const { return createWithText(m_text, true); }

ZSmartPtr<ZString> ZMutableStringICU::stringByAppendingPlatformFormatV(const ZString* format, va_list args) const {
  ZSmartPtr<ZMutableStringICU> result = createWithText(m_text, false);
  const char* pattern = format ? format->utf8String() : nullptr;
  if (!pattern) return result;
  char small[256];
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(small, sizeof small, pattern, measure);
  va_end(measure);
  if (length <= 0) return result;
  if (static_cast<size_t>(length) < sizeof small) {
    result->appendUTF8Bytes(small, length);
    return result;
  }
  std::string large(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), pattern, args);
  result->appendUTF8Bytes(large.data(), length);
  return result;
}

const char* ZMutableStringICU::cachedForm(ZStringEncoding kind) const {
  if (m_cache && m_cacheKind == kind && !m_stale) return m_cache;
  const bool fileSystem = kind == kCacheFileSystem;
  const ZStringEncoding encoding = fileSystem ? kZStringEncodingUTF8 : kind;
  const bool mark = encoding == kZStringEncodingUnicode;
  const size_t bound = zEncodedLengthBound(m_text.size(), encoding, mark);
  // Four zero bytes end every form, UTF-16 and UTF-32 included.
  auto* built = static_cast<char*>(zMalloc(bound + 4));
  const int64_t written = zEncodeText(m_text.data(), m_text.size(), encoding, mark, reinterpret_cast<uint8_t*>(built));
  const bool usable =
      written >= 0 &&
      (!fileSystem || (m_text.find(u'\0') == std::u16string::npos && static_cast<size_t>(written) < PATH_MAX));
  if (usable) {
    std::memset(built + written, 0, 4);
  } else {
    built = static_cast<char*>(zFreeChecked(built));
  }
  // The new form is made before the old one is freed, so a rebuilt form never
  // reuses the address of the one it replaces.
  zFree(m_cache);
  m_cache = built;
  m_cacheKind = built ? kind : 0;
  m_stale = false;
  return m_cache;
}

const char* ZMutableStringICU::cStringUsingEncoding(ZStringEncoding encoding) const {
  std::lock_guard lock(cacheMutex());
  return cachedForm(zCanonicalEncoding(encoding));
}

const char* ZMutableStringICU::fileSystemRepresentation() const {
  std::lock_guard lock(cacheMutex());
  return cachedForm(kCacheFileSystem);
}

ZSmartPtr<ZData> ZMutableStringICU::dataUsingEncoding(ZStringEncoding encoding) const {
  // Encoding 10's data has no mark, except before a text that starts with
  // U+FEFF or U+FFFE: read back, those units would be taken for the mark and
  // lost.
  const bool mark = zCanonicalEncoding(encoding) == kZStringEncodingUnicode && !m_text.empty() &&
                    (m_text[0] == 0xFEFF || m_text[0] == 0xFFFE);
  const size_t bound = zEncodedLengthBound(m_text.size(), encoding, mark);
  if (bound <= kStackConversionBytes) {
    uint8_t bytes[kStackConversionBytes];
    const int64_t written = zEncodeText(m_text.data(), m_text.size(), encoding, mark, bytes);
    if (written < 0) return nullptr;
    return ZData::createWithBytes(bytes, static_cast<uint64_t>(written));
  }
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  data->setLength(bound);
  const int64_t written = zEncodeText(m_text.data(), m_text.size(), encoding, mark, data->mutableBytes());
  if (written < 0) return nullptr;
  data->setLength(static_cast<uint64_t>(written));
  return data;
}

ZRange ZMutableStringICU::rangeOfStringInRange(const ZString* other, ZStringOptions options, int64_t location,
                                               int64_t length) const {
  if (!other) return ZRange::notFound();
  const ZRange range = clampRange(location, length, this->length());
  ZRange found = zFindUnits(m_text.data() + range.location, static_cast<size_t>(range.length), other->characters(),
                            static_cast<size_t>(other->length()), options);
  if (found.found()) found.location += range.location;
  return found;
}

int ZMutableStringICU::compareInRange(const ZString* other, ZStringOptions options, int64_t location,
                                      int64_t length) const {
  if (!other) return 1;
  const ZRange range = clampRange(location, length, this->length());
  return zCompareUnits(m_text.data() + range.location, static_cast<size_t>(range.length), other->characters(),
                       static_cast<size_t>(other->length()), options);
}

ZSmartPtr<ZMutableString> ZMutableStringICU::normalized(NormalizationForm form) const {
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* normalizer = nullptr;
  switch (form) {
    case NormalizationForm::kD: normalizer = unorm2_getNFDInstance(&error); break;
    case NormalizationForm::kC: normalizer = unorm2_getNFCInstance(&error); break;
    case NormalizationForm::kKD: normalizer = unorm2_getNFKDInstance(&error); break;
    case NormalizationForm::kKC: normalizer = unorm2_getNFKCInstance(&error); break;
  }
  std::u16string text;
  const bool ok =
      U_SUCCESS(error) && m_text.size() < INT32_MAX &&
      writeWithICU(&text, m_text.size() + 16, [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return unorm2_normalize(normalizer, m_text.data(), static_cast<int32_t>(m_text.size()), out, capacity, status);
      });
  // Nothing is lost when ICU cannot normalize: the text comes back as it was.
  return createWithText(ok ? std::move(text) : m_text, true);
}

ZSmartPtr<ZMutableString> ZMutableStringICU::decomposedString() const { return normalized(NormalizationForm::kD); }
ZSmartPtr<ZMutableString> ZMutableStringICU::precomposedString() const { return normalized(NormalizationForm::kC); }
ZSmartPtr<ZMutableString> ZMutableStringICU::decomposedCompatibilityString() const {
  return normalized(NormalizationForm::kKD);
}
ZSmartPtr<ZMutableString> ZMutableStringICU::precomposedCompatibilityString() const {
  return normalized(NormalizationForm::kKC);
}

void ZMutableStringICU::appendCharacters(const char16_t* units, int64_t count) {
  if (count <= 0) return;
  m_text.append(units, static_cast<size_t>(count));
  changed();
}

void ZMutableStringICU::uppercase() { mapCase(&u_strToUpper); }

void ZMutableStringICU::lowercase() { mapCase(&u_strToLower); }

void ZMutableStringICU::mapCase(CaseMapping mapping) {
  if (m_text.empty() || m_text.size() >= INT32_MAX / 3) return;
  std::u16string mapped;
  // A null locale is ICU's default locale.
  if (!writeWithICU(&mapped, m_text.size() + 8, [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return mapping(out, capacity, m_text.data(), static_cast<int32_t>(m_text.size()), nullptr, status);
      }))
    return;
  m_text.swap(mapped);
  changed();
}

void ZMutableStringICU::trimWhitespace() {
  // Every white-space character is in the basic plane, so units are tested
  // directly; a surrogate is never white space.
  size_t end = m_text.size();
  while (end > 0 && u_isUWhiteSpace(m_text[end - 1])) --end;
  size_t start = 0;
  while (start < end && u_isUWhiteSpace(m_text[start])) ++start;
  if (start == 0 && end == m_text.size()) return;
  m_text.erase(end);
  m_text.erase(0, start);
  changed();
}

void ZMutableStringICU::replaceCharactersInRange(int64_t location, int64_t length, const char16_t* units,
                                                 int64_t count) {
  static constexpr char16_t kNoUnits[1] = {};
  const ZRange range = clampRange(location, length, this->length());
  if (!units || count < 0) {
    units = kNoUnits;
    count = 0;
  }
  if (range.length == 0 && count == 0) return;
  // std::u16string::replace copes with units that point into the text itself.
  m_text.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), units,
                 static_cast<size_t>(count));
  changed();
}
