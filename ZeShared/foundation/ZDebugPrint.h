#pragma once
// The debug print: time-stamped lines and hex dumps on standard output, for
// low-level failures that have no tag or level. It shares the debug text
// output with the logger but takes no lock, so lines printed by several
// threads at once may interleave their pieces. Nothing is reported back:
// there is nowhere to report a failing standard output to.

#include <cstddef>
#include <cstdint>

#include "foundation/MTextOutput.h"
#include "foundation/ZFormat.h"

class ZData;
class ZString;

// The text output on standard output that the debug print and the logger
// write through; created on first use and kept until the process ends.
ZSmartPtr<MTextOutput> zDebugTextOutput();

// The local time of a moment (seconds since 2001) as log lines show it:
// "yyyy-mm-dd hh:mm:ss.mmm" with the date, "hh:mm:ss.mmm" without it, and
// nothing when the time is not asked for. The text is NUL-terminated and
// always fits kZLogTimeStampCapacity; returns its length.
inline constexpr size_t kZLogTimeStampCapacity = 64;
size_t zLogTimeStamp(char (&text)[kZLogTimeStampCapacity], double secondsSinceReferenceDate, bool showDate,
                     bool showTime);

// "hh:mm:ss.mmm ", the formatted message and a line feed.
void zDebugPrintV(const ZString* format, ZFormatArgList args);
void zDebugPrintCV(const char* format, ZFormatArgList args);
template <class... Args>
void zDebugPrint(const ZString* format, const Args&... args) {
  zWithFormatArgs([&](ZFormatArgList list) { zDebugPrintV(format, list); }, args...);
}
template <class... Args>
void zDebugPrint(const char* format, const Args&... args) {
  zWithFormatArgs([&](ZFormatArgList list) { zDebugPrintCV(format, list); }, args...);
}

// The UTF-8 text and a line feed.
void zDebugPrintLine(const char* text);

// The level up to which hex dumps are printed.
inline constexpr int32_t kZHexDumpLevel = 2;

// One line per 16 bytes, printed when the level is at most kZHexDumpLevel:
// the offset in 4 hex digits (more when the dump is longer than 64 KiB, the
// same width on every line), two blanks, the bytes in groups of four pairs
// of hex digits one blank apart, then, one column after where the next pair
// would go, the bytes as characters ("." for those not printable), each
// printable one followed by a blank that the next character covers. Null
// bytes or a length of 0 or less print nothing.
void zHexDump(const void* bytes, int32_t length, int32_t level);
// The data's bytes at level 2; data longer than 2 GiB is cut to that.
void zHexDumpData(const ZData* data);
