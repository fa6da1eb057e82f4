#pragma once
// Text written as UTF-8 to an output stream: the debug output and the logger
// write through one of these. Without a destination every write gives -120.
// Not locked: one thread writes at a time, or the owner guards it.

#include <cstdint>

#include "foundation/MTextOutput.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"

class ZTextToStream : public ZObject, public MTextOutput {
 public:
  static constexpr char kClassName[] = "ZTextToStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTextToStream, ZObject, MTextOutput>(this, name); }

  // Without a destination.
  static ZSmartPtr<ZTextToStream> create();

  // Replaces the destination; always 0.
  int32_t setOutputStream(ZOutputStream* stream);

  // -120 without a destination, -7 for any encoding but UTF-8; a null text
  // writes nothing.
  int32_t writeCString(const char* text, ZStringEncoding encoding) override;
  // A null string writes nothing.
  int32_t writeString(const ZString* string) override;
  // -5 for a range outside the string; -1 when the range holds a lone
  // surrogate, or ends on the first half of a pair, with everything before it
  // written.
  int32_t writeSubstring(const ZString* string, int64_t start, int64_t count) override;
  // Converts and writes at most 170 units per write; a unit that cannot be
  // converted gives -1 with everything before it written; otherwise the last
  // write's result.
  int32_t writeCharacters(const char16_t* units, int64_t count) override;
  int32_t writeBytes(const void* bytes, uint64_t length) override;
  int32_t writeCharacter(char16_t unit) override;
  int32_t writeCharacterRepeated(char16_t unit, int64_t count) override;

 private:
  ZTextToStream() = default;
  ~ZTextToStream() override;

  int32_t writeUnits(const char16_t* units, uint64_t count);

  ZSmartPtr<ZOutputStream> m_destination;
};
