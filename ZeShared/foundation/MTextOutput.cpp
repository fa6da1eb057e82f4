#include "foundation/MTextOutput.h"

#include <cstring>

namespace {

// The formatter's output over a text output. The formatter itself cannot stop
// on a failure, so the first failing write's code is kept for the caller.
class TextFormatOutput final : public ZFormatOutput {
 public:
  explicit TextFormatOutput(MTextOutput& output) : m_output(output) {}

  void appendUnits(const char16_t* units, size_t count) override {
    keep(m_output.writeCharacters(units, static_cast<int64_t>(count)));
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override { keep(m_output.writeBytes(bytes, length)); }
  void appendUnit(char16_t unit) override { keep(m_output.writeCharacter(unit)); }
  void appendUnitRepeated(char16_t unit, size_t count) override {
    keep(m_output.writeCharacterRepeated(unit, static_cast<int64_t>(count)));
  }
  void appendUTF8CString(const char* text) override { keep(m_output.writeUTF8CString(text)); }
  void appendString(const ZString* string) override {
    if (string) keep(m_output.writeString(string));
  }

  int32_t result() const { return m_result; }

 private:
  void keep(int32_t result) {
    if (result < 0 && m_result == 0) m_result = result;
  }

  MTextOutput& m_output;
  int32_t m_result = 0;
};

}  // namespace

int32_t MTextOutput::writeFormatV(const ZString* format, ZFormatArgList args) {
  if (!format) return 0;
  TextFormatOutput output(*this);
  zFormatUnits(output, format->characters(), static_cast<size_t>(format->length()), args);
  return output.result();
}

int32_t MTextOutput::writeCFormatV(const char* format, ZFormatArgList args) {
  if (!format) return 0;
  TextFormatOutput output(*this);
  zFormatBytes(output, format, std::strlen(format), args);
  return output.result();
}
