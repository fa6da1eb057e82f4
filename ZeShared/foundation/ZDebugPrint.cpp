#include "foundation/ZDebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZFileStream.h"
#include "foundation/ZLogger.h"
#include "foundation/ZString.h"
#include "foundation/ZTextToStream.h"

ZSmartPtr<MTextOutput> zDebugTextOutput() {
  // Never released: threads may still print while the process exits.
  static MTextOutput* const output = [] {
    ZSmartPtr<ZTextToStream> writer = ZTextToStream::create();
    writer->setOutputStream(ZFileOutputStream::standardOutput().get());
    return static_cast<MTextOutput*>(writer.detach());
  }();
  return ZSmartPtr<MTextOutput>(output);
}

size_t zLogTimeStamp(char (&text)[kZLogTimeStampCapacity], double secondsSinceReferenceDate, bool showDate,
                     bool showTime) {
  text[0] = '\0';
  if (!showTime) return 0;
  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  // A moment the calendar cannot name shows as all zeros, as it breaks down.
  zTimeComponents(false, &day, &month, &year, &hour, &minute, &second, nullptr, secondsSinceReferenceDate);
  int milliseconds = 0;
  if (std::isfinite(secondsSinceReferenceDate)) {
    const double fraction = secondsSinceReferenceDate - std::floor(secondsSinceReferenceDate);
    milliseconds = std::min(999, static_cast<int>(fraction * 1000.0));
  }
  const int length = showDate
                         ? std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                                         hour, minute, second, milliseconds)
                         : std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour, minute, second, milliseconds);
  return static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
}

namespace {

void writeDebugTimeStamp(MTextOutput& output) {
  char stamp[kZLogTimeStampCapacity];
  const size_t length = zLogTimeStamp(stamp, ZDate::timeIntervalSinceReferenceDate(), false, true);
  stamp[length] = ' ';
  output.writeBytes(stamp, length + 1);
}

}  // namespace

void zDebugPrintV(const ZString* format, ZFormatArgList args) {
  ZSmartPtr<MTextOutput> output = zDebugTextOutput();
  writeDebugTimeStamp(*output);
  output->writeFormatV(format, args);
  output->writeCharacter(u'\n');
}

void zDebugPrintCV(const char* format, ZFormatArgList args) {
  ZSmartPtr<MTextOutput> output = zDebugTextOutput();
  writeDebugTimeStamp(*output);
  output->writeCFormatV(format, args);
  output->writeCharacter(u'\n');
}

void zDebugPrintLine(const char* text) {
  ZSmartPtr<MTextOutput> output = zDebugTextOutput();
  output->writeUTF8CString(text);
  output->writeCharacter(u'\n');
}

void zHexDump(const void* bytes, int32_t length, int32_t level) {
  if (!bytes || length <= 0 || kZHexDumpLevel < level) return;
  const auto* data = static_cast<const uint8_t*>(bytes);
  constexpr char kHexDigits[] = "0123456789ABCDEF";

  // Every line shows its offset in the width the last one needs, at least 4
  // digits, so that longer dumps keep their columns instead of running the
  // offset into the bytes.
  const auto lastOffset = static_cast<uint32_t>(length - 1) & ~uint32_t{15};
  int offsetDigits = 4;
  while (offsetDigits < 8 && (lastOffset >> (4 * offsetDigits)) != 0) ++offsetDigits;
  const int firstPair = offsetDigits + 2;

  // Room for 8 offset digits, 16 pairs with their group blanks and 16
  // characters with a trailing blank and the terminator.
  char line[128];
  std::fill(std::begin(line), std::end(line), ' ');
  for (int32_t offset = 0; offset < length; offset += 16) {
    const int run = static_cast<int>(std::min<int32_t>(16, length - offset));
    for (int digit = 0; digit < offsetDigits; ++digit)
      line[digit] = kHexDigits[(static_cast<uint32_t>(offset) >> (4 * (offsetDigits - 1 - digit))) & 15];
    line[offsetDigits] = ' ';
    line[offsetDigits + 1] = ' ';
    for (int i = 0; i < run; ++i) {
      char* pair = line + firstPair + 2 * i + i / 4;
      pair[0] = kHexDigits[data[offset + i] >> 4];
      pair[1] = kHexDigits[data[offset + i] & 15];
      pair[2] = ' ';
      pair[3] = ' ';
    }
    char* characters = line + firstPair + 2 * run + run / 4 + 1;
    bool trailingBlank = false;
    for (int i = 0; i < run; ++i) {
      const uint8_t byte = data[offset + i];
      trailingBlank = byte >= 0x20 && byte < 0x7F;
      characters[i] = trailingBlank ? static_cast<char>(byte) : '.';
      if (trailingBlank) characters[i + 1] = ' ';
    }
    characters[run + (trailingBlank ? 1 : 0)] = '\0';
    zDebugPrintLine(line);
  }
}

void zHexDumpData(const ZData* data) {
  if (!data) return;
  const uint64_t length = std::min<uint64_t>(data->length(), std::numeric_limits<int32_t>::max());
  zHexDump(data->bytes(), static_cast<int32_t>(length), kZLogLevelNotice);
}
