#pragma once
// A sink for text: the debug output and the logger write through it. Every
// operation returns 0 or a negative result code. Text goes out as UTF-8.

#include <cstdint>

#include "foundation/ZFormat.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class MTextOutput : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MTextOutput";
  using InterfaceParent = MObject;

  // The bytes up to the NUL; only UTF-8 is supported (-7 otherwise).
  virtual int32_t writeCString(const char* text, ZStringEncoding encoding) = 0;
  int32_t writeUTF8CString(const char* text) { return writeCString(text, kZStringEncodingUTF8); }
  virtual int32_t writeString(const ZString* string) = 0;
  virtual int32_t writeSubstring(const ZString* string, int64_t start, int64_t count) = 0;
  virtual int32_t writeCharacters(const char16_t* units, int64_t count) = 0;
  // Raw bytes, not converted.
  virtual int32_t writeBytes(const void* bytes, uint64_t length) = 0;

  // The foundation formatter writing straight into this output, piece by
  // piece, without building the text first: literal runs of a string format
  // go to writeCharacters, those of a C format to writeBytes unchanged,
  // numbers to writeCharacters in one piece, padding to
  // writeCharacterRepeated, single characters to writeCharacter, objects to
  // writeString ("(null)" through writeUTF8CString). Every piece is written;
  // the result is the first failing write's code, else 0.
  template <class... Args>
  int32_t writeFormat(const ZString* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return writeFormatV(format, list); }, args...);
  }
  template <class... Args>
  int32_t writeCFormat(const char* format, const Args&... args) {
    return zWithFormatArgs([&](ZFormatArgList list) { return writeCFormatV(format, list); }, args...);
  }
  int32_t writeFormatV(const ZString* format, ZFormatArgList args);
  int32_t writeCFormatV(const char* format, ZFormatArgList args);

  virtual int32_t writeCharacter(char16_t unit) = 0;
  // 0 for a count of 0 or less.
  virtual int32_t writeCharacterRepeated(char16_t unit, int64_t count) = 0;
};
