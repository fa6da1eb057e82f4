#include "platform/CoreFoundation/ZMutableStringICU.h"

#include <cstring>
#include <mutex>

#include "foundation/ZData.h"
#include "platform/CoreFoundation/ZStringEncodingICU.h"

namespace {

// Guards the cached forms of every string, so two threads may ask one
// immutable string for its C string at once.
std::recursive_mutex& cacheMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex();  // lives until exit
  return *mutex;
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
    : m_text(std::move(text)), m_flags(isMutable ? kMutable : 0) {}

ZMutableStringICU::~ZMutableStringICU() { zFree(m_cache); }

bool ZMutableStringICU::isEqual(const ZObject* other) const {
  const ZMutableStringICU* string = zCastBorrowed<ZMutableStringICU>(other);
  return string && string->m_text == m_text;
}

uint64_t ZMutableStringICU::hash() const {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the units
  for (char16_t unit : m_text) {
    hash ^= unit;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

ZSmartPtr<ZString> ZMutableStringICU::description() const {
  return ZSmartPtr<ZString>(const_cast<ZMutableStringICU*>(this));
}

ZSmartPtr<ZObject> ZMutableStringICU::copy() const { return createWithText(m_text, false); }

ZSmartPtr<ZObject> ZMutableStringICU::mutableCopy() const { return createWithText(m_text, true); }

ZSmartPtr<ZString> ZMutableStringICU::stringByAppendingPlatformFormatV(const ZString* format, va_list args) const {
  return createWithText(m_text, false);  // TODO
}

const char* ZMutableStringICU::cStringUsingEncoding(ZStringEncoding encoding) const {
  std::lock_guard lock(cacheMutex());
  if (m_cache && m_cacheEncoding == encoding && !(m_flags & kStale)) return m_cache;
  m_cache = static_cast<char*>(zFreeChecked(m_cache));
  m_flags &= ~kStale;
  std::string bytes;
  if (!zEncodeText(m_text.data(), m_text.size(), encoding, encoding == kZStringEncodingUnicode, &bytes)) return nullptr;
  // Four zero bytes end every form, UTF-16 and UTF-32 included.
  m_cache = static_cast<char*>(zMalloc(bytes.size() + 4));
  std::memcpy(m_cache, bytes.data(), bytes.size());
  std::memset(m_cache + bytes.size(), 0, 4);
  m_cacheEncoding = encoding;
  return m_cache;
}

const char16_t* ZMutableStringICU::utf16Characters() const { return m_text.c_str(); }

const char* ZMutableStringICU::fileSystemRepresentation() const { return nullptr; }

ZSmartPtr<ZData> ZMutableStringICU::dataUsingEncoding(ZStringEncoding encoding) const { return nullptr; }

int ZMutableStringICU::compareInRange(const ZString* other, ZStringOptions options, int64_t location,
                                      int64_t length) const {
  return 0;
}

ZSmartPtr<ZMutableString> ZMutableStringICU::decomposedString() const { return createWithText(m_text, true); }
ZSmartPtr<ZMutableString> ZMutableStringICU::precomposedString() const { return createWithText(m_text, true); }
ZSmartPtr<ZMutableString> ZMutableStringICU::decomposedCompatibilityString() const {
  return createWithText(m_text, true);
}
ZSmartPtr<ZMutableString> ZMutableStringICU::precomposedCompatibilityString() const {
  return createWithText(m_text, true);
}

void ZMutableStringICU::appendCharacters(const char16_t* units, int64_t count) {
  if (count <= 0) return;
  m_text.append(units, static_cast<size_t>(count));
  changed();
}

void ZMutableStringICU::uppercase() { changed(); }
void ZMutableStringICU::lowercase() { changed(); }
void ZMutableStringICU::trimWhitespace() { changed(); }

void ZMutableStringICU::replaceCharactersInRange(int64_t location, int64_t length, const char16_t* units,
                                                 int64_t count) {
  m_text.replace(static_cast<size_t>(location), static_cast<size_t>(length), units, static_cast<size_t>(count));
  changed();
}
