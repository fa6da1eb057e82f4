#include "foundation/ZTextToStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZResultCodes.h"
#include "foundation/ZUnicode.h"

namespace {

// Units converted per write; their UTF-8 takes at most three bytes a unit.
constexpr uint64_t kUnitsPerWrite = 170;
constexpr uint64_t kBytesPerWrite = kUnitsPerWrite * 3;

}  // namespace

ZSmartPtr<ZTextToStream> ZTextToStream::create() { return ZSmartPtr<ZTextToStream>(new ZTextToStream()); }

ZTextToStream::~ZTextToStream() = default;

int32_t ZTextToStream::setOutputStream(ZOutputStream* stream) {
  m_destination.reset(stream);
  return 0;
}

int32_t ZTextToStream::writeCString(const char* text, ZStringEncoding encoding) {
  if (!m_destination) return kZResultNotReady;
  if (encoding != kZStringEncodingUTF8) return kZResultNotImplemented;
  if (!text) return 0;
  return m_destination->write(text, std::strlen(text));
}

int32_t ZTextToStream::writeString(const ZString* string) {
  if (!m_destination) return kZResultNotReady;
  if (!string) return 0;
  return writeUnits(string->characters(), static_cast<uint64_t>(string->length()));
}

int32_t ZTextToStream::writeSubstring(const ZString* string, int64_t start, int64_t count) {
  if (!m_destination) return kZResultNotReady;
  if (count == 0) return 0;
  if (!string || start < 0 || count < 0 || start > string->length() || count > string->length() - start)
    return kZResultInvalidArguments;
  return writeUnits(string->characters() + start, static_cast<uint64_t>(count));
}

int32_t ZTextToStream::writeCharacters(const char16_t* units, int64_t count) {
  if (!m_destination) return kZResultNotReady;
  if (count == 0) return 0;
  if (!units || count < 0) return kZResultInvalidArguments;
  return writeUnits(units, static_cast<uint64_t>(count));
}

int32_t ZTextToStream::writeBytes(const void* bytes, uint64_t length) {
  if (!m_destination) return kZResultNotReady;
  return m_destination->write(bytes, length);
}

int32_t ZTextToStream::writeCharacter(char16_t unit) { return writeCharacters(&unit, 1); }

int32_t ZTextToStream::writeCharacterRepeated(char16_t unit, int64_t count) {
  if (!m_destination) return kZResultNotReady;
  if (count <= 0) return 0;
  char16_t units[kUnitsPerWrite];
  std::fill_n(units, std::min<uint64_t>(kUnitsPerWrite, static_cast<uint64_t>(count)), unit);
  auto left = static_cast<uint64_t>(count);
  int32_t result = 0;
  while (left > 0 && result >= 0) {
    const uint64_t piece = std::min(left, kUnitsPerWrite);
    result = writeUnits(units, piece);
    left -= piece;
  }
  return result;
}

int32_t ZTextToStream::writeUnits(const char16_t* units, uint64_t count) {
  int32_t result = 0;
  while (count > 0) {
    uint8_t bytes[kBytesPerWrite];
    size_t consumed = 0;
    size_t written = 0;
    // A chunk that stops early (at a unit that does not convert, or at the
    // first half of a pair cut by the chunk's end) is written as far as it
    // went; the next chunk starts at that unit, and fails there when the unit
    // really cannot be converted.
    zUTF16ToUTF8(bytes, units, std::min(count, kUnitsPerWrite), &consumed, &written, true);
    if (consumed == 0) return kZResultFail;
    result = m_destination->write(bytes, written);
    if (result < 0) return result;
    units += consumed;
    count -= consumed;
  }
  return result;
}
