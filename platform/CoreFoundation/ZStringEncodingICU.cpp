#include "platform/CoreFoundation/ZStringEncodingICU.h"

#include <iterator>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "foundation/ZUnicode.h"

namespace {

// The ICU converter of an encoding that has one, set to stop (and fail) at
// the first byte or character it cannot convert instead of substituting.
icu::LocalUConverterPointer openConverter(ZStringEncoding encoding) {
  const char* name = "macintosh";
  switch (encoding) {
    case kZStringEncodingUTF32BE: name = "UTF-32BE"; break;
    case kZStringEncodingUTF32LE: name = "UTF-32LE"; break;
    case kZStringEncodingWindowsCP1251: name = "windows-1251"; break;
    default: break;
  }
  UErrorCode error = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) return icu::LocalUConverterPointer();
  ucnv_setToUCallBack(converter.getAlias(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  ucnv_setFromUCallBack(converter.getAlias(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return icu::LocalUConverterPointer();
  return converter;
}

void decodeUTF16(const uint8_t* bytes, size_t length, bool bigEndian, std::u16string* text) {
  text->resize(length / 2);
  for (size_t i = 0; i < text->size(); ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    (*text)[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
}

// ASCII runs are widened directly, everything else goes through the checked
// decoder a run at a time: a UTF-8 sequence never holds an ASCII byte, so
// cutting at ASCII bytes never splits one. The text grows by appending, so a
// long reply is not zero-filled before it is written.
bool decodeUTF8(const uint8_t* bytes, size_t length, std::u16string* text) {
  text->reserve(length);
  char16_t batch[1024];
  size_t at = 0;
  while (at < length) {
    size_t used = 0;
    while (at < length && bytes[at] < 0x80 && used < std::size(batch)) batch[used++] = bytes[at++];
    text->append(batch, used);
    if (at == length || bytes[at] < 0x80) continue;
    size_t end = at;
    while (end < length && bytes[end] >= 0x80) ++end;
    const size_t start = text->size();
    text->resize(start + (end - at));
    size_t units = 0;
    if (!zUTF8ToUTF16(text->data() + start, bytes + at, end - at, &units)) return false;
    text->resize(start + units);
    at = end;
  }
  return true;
}

bool decodeWithConverter(const uint8_t* bytes, size_t length, ZStringEncoding encoding, std::u16string* text) {
  // ICU takes 32-bit lengths.
  if (length >= INT32_MAX) return false;
  icu::LocalUConverterPointer converter = openConverter(encoding);
  if (converter.isNull()) return false;
  // One byte gives at most one unit in the single-byte encodings and four
  // bytes at most two in UTF-32; the retry covers any table that expands more.
  text->resize(length + 1);
  UErrorCode error = U_ZERO_ERROR;
  const char* source = reinterpret_cast<const char*>(bytes);
  const int32_t sourceLength = static_cast<int32_t>(length);
  int32_t units = ucnv_toUChars(converter.getAlias(), text->data(), static_cast<int32_t>(text->size()), source,
                                sourceLength, &error);
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    text->resize(static_cast<size_t>(units) + 1);
    error = U_ZERO_ERROR;
    units = ucnv_toUChars(converter.getAlias(), text->data(), static_cast<int32_t>(text->size()), source, sourceLength,
                          &error);
  }
  if (U_FAILURE(error)) return false;
  text->resize(static_cast<size_t>(units));
  return true;
}

}  // namespace

ZStringEncoding zCanonicalEncoding(ZStringEncoding encoding) {
  switch (encoding) {
    case kZStringEncodingASCII:
    case kZStringEncodingUTF8:
    case kZStringEncodingUnicode:
    case kZStringEncodingWindowsCP1251:
    case kZStringEncodingUTF16BE:
    case kZStringEncodingUTF16LE:
    case kZStringEncodingUTF32BE:
    case kZStringEncodingUTF32LE: return encoding;
    default: return kZStringEncodingMacRoman;
  }
}

bool zDecodeBytes(const void* data, size_t length, ZStringEncoding encoding, std::u16string* text) {
  text->clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (zCanonicalEncoding(encoding)) {
    case kZStringEncodingASCII:
      for (size_t i = 0; i < length; ++i)
        if (bytes[i] >= 0x80) return false;
      text->assign(bytes, bytes + length);
      return true;
    case kZStringEncodingUTF8:
      if (!decodeUTF8(bytes, length, text)) {
        text->clear();
        return false;
      }
      return true;
    case kZStringEncodingUnicode:
      if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        decodeUTF16(bytes + 2, length - 2, false, text);
      } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        decodeUTF16(bytes + 2, length - 2, true, text);
      } else {
        decodeUTF16(bytes, length, true, text);
      }
      return true;
    case kZStringEncodingUTF16BE: decodeUTF16(bytes, length, true, text); return true;
    case kZStringEncodingUTF16LE: decodeUTF16(bytes, length, false, text); return true;
    default:
      if (!decodeWithConverter(bytes, length, encoding, text)) {
        text->clear();
        return false;
      }
      return true;
  }
}

size_t zEncodedLengthBound(size_t count, ZStringEncoding encoding, bool byteOrderMark) {
  switch (zCanonicalEncoding(encoding)) {
    case kZStringEncodingUTF8: return count * 3;
    case kZStringEncodingUnicode: return count * 2 + (byteOrderMark ? 2 : 0);
    case kZStringEncodingUTF16BE:
    case kZStringEncodingUTF16LE: return count * 2;
    case kZStringEncodingUTF32BE:
    case kZStringEncodingUTF32LE: return count * 4;
    default: return count;
  }
}

int64_t zEncodeText(const char16_t* units, size_t count, ZStringEncoding encoding, bool byteOrderMark, uint8_t* out) {
  encoding = zCanonicalEncoding(encoding);
  switch (encoding) {
    case kZStringEncodingASCII:
      for (size_t i = 0; i < count; ++i) {
        if (units[i] >= 0x80) return -1;
        out[i] = static_cast<uint8_t>(units[i]);
      }
      return static_cast<int64_t>(count);
    case kZStringEncodingUTF8: {
      size_t consumed = 0;
      size_t written = 0;
      if (!zUTF16ToUTF8(out, units, count, &consumed, &written, true)) return -1;
      return static_cast<int64_t>(written);
    }
    case kZStringEncodingUnicode:
    case kZStringEncodingUTF16BE:
    case kZStringEncodingUTF16LE: {
      const bool bigEndian = encoding != kZStringEncodingUTF16LE;
      uint8_t* at = out;
      if (encoding == kZStringEncodingUnicode && byteOrderMark) {
        *at++ = 0xFE;
        *at++ = 0xFF;
      }
      for (size_t i = 0; i < count; ++i) {
        const uint8_t high = static_cast<uint8_t>(units[i] >> 8);
        const uint8_t low = static_cast<uint8_t>(units[i]);
        *at++ = bigEndian ? high : low;
        *at++ = bigEndian ? low : high;
      }
      return at - out;
    }
    default: {
      if (count > INT32_MAX / 4) return -1;
      icu::LocalUConverterPointer converter = openConverter(encoding);
      if (converter.isNull()) return -1;
      UErrorCode error = U_ZERO_ERROR;
      const int32_t capacity = static_cast<int32_t>(zEncodedLengthBound(count, encoding, false));
      const int32_t written = ucnv_fromUChars(converter.getAlias(), reinterpret_cast<char*>(out), capacity, units,
                                              static_cast<int32_t>(count), &error);
      // A full buffer is reported as a warning, not an error.
      if (U_FAILURE(error)) return -1;
      return written;
    }
  }
}
