#include "foundation/ZString.h"

#include <cstring>

#include "foundation/ZUnicode.h"

namespace {

// The formatter's output over a mutable string.
class StringFormatOutput final : public ZFormatOutput {
 public:
  explicit StringFormatOutput(ZMutableString* string) : m_string(string) {}
  void appendUnits(const char16_t* units, size_t count) override {
    m_string->appendCharacters(units, static_cast<int64_t>(count));
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override {
    m_string->appendUTF8Bytes(bytes, static_cast<int64_t>(length));
  }
  void appendUnit(char16_t unit) override { m_string->appendCharacter(unit); }
  void appendUnitRepeated(char16_t unit, size_t count) override {
    for (size_t i = 0; i < count; ++i) m_string->appendCharacter(unit);
  }
  void appendUTF8CString(const char* text) override { m_string->appendUTF8String(text); }
  void appendString(const ZString* string) override { m_string->appendString(string); }

 private:
  ZMutableString* m_string;
};

}  // namespace

int ZMutableString::appendFormatV(const ZString* format, ZFormatArgList args) {
  if (!format) return 0;
  StringFormatOutput output(this);
  return zFormatUnits(output, format->characters(), static_cast<size_t>(format->length()), args);
}

int ZMutableString::appendCFormatV(const char* format, ZFormatArgList args) {
  if (!format) return 0;
  StringFormatOutput output(this);
  return zFormatBytes(output, format, std::strlen(format), args);
}

void ZMutableString::appendCString(const char* text, ZStringEncoding encoding) {
  ZSmartPtr<ZString> decoded = ZString::createWithCString(text, encoding);
  appendString(decoded.get());
}

void ZMutableString::appendString(const ZString* string) {
  if (string) appendCharacters(string->characters(), string->length());
}

void ZMutableString::appendUTF8Bytes(const char* bytes, int64_t length) {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const int sequence = zUTF8SequenceLength(*at);
    if (sequence == 0 || sequence > length) return;
    char16_t units[2];
    size_t count = 0;
    if (!zUTF8ToUTF16(units, at, static_cast<size_t>(sequence), &count)) return;
    appendCharacters(units, static_cast<int64_t>(count));
    at += sequence;
    length -= sequence;
  }
}
