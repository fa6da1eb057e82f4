#include "platform/CoreFoundation/ZStringCompareICU.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr bool isASCIIDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
constexpr char16_t asciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20) : unit;
}

// The units of a text as a stream, optionally case-folded: a code point is
// folded when the stream reaches it, into a small buffer (a full folding is at
// most three code points).
class UnitStream {
 public:
  UnitStream(const char16_t* begin, const char16_t* end, bool fold) : m_at(begin), m_end(end), m_fold(fold) { load(); }

  bool atEnd() const { return m_next == m_count; }
  char16_t peek() const { return m_buffer[m_next]; }
  void advance() {
    if (++m_next == m_count) load();
  }
  // True between the foldings of two code points of the source.
  bool atBoundary() const { return m_next == 0 || atEnd(); }
  // Where in the source the current code point starts (the end once the
  // stream is at its end).
  const char16_t* position() const { return atEnd() ? m_end : m_loaded; }

 private:
  void load() {
    m_next = 0;
    m_loaded = m_at;
    if (m_at == m_end) {
      m_count = 0;
      return;
    }
    const char16_t unit = *m_at;
    if (!m_fold || unit < 0x80) {
      m_buffer[0] = m_fold ? asciiLower(unit) : unit;
      m_count = 1;
      ++m_at;
      return;
    }
    const int32_t length = U16_IS_LEAD(unit) && m_at + 1 < m_end && U16_IS_TRAIL(m_at[1]) ? 2 : 1;
    UErrorCode error = U_ZERO_ERROR;
    const int32_t folded = u_strFoldCase(m_buffer, kCapacity, m_at, length, U_FOLD_CASE_DEFAULT, &error);
    if (U_FAILURE(error) || folded <= 0) {
      m_buffer[0] = unit;
      m_buffer[1] = m_at[length - 1];
      m_count = length;
    } else {
      m_count = folded;
    }
    m_at += length;
  }

  static constexpr int32_t kCapacity = 8;

  const char16_t* m_at;
  const char16_t* m_end;
  const char16_t* m_loaded = nullptr;
  bool m_fold;
  char16_t m_buffer[kCapacity] = {};
  int32_t m_next = 0;
  int32_t m_count = 0;
};

// Compares the digit runs both streams stand at by value: leading zeros do
// not count, a longer run of significant digits is greater, and equal lengths
// are decided by the first differing digit.
int compareDigitRuns(UnitStream& a, UnitStream& b) {
  while (!a.atEnd() && a.peek() == u'0') a.advance();
  while (!b.atEnd() && b.peek() == u'0') b.advance();
  int firstDifference = 0;
  for (;;) {
    const bool aDigit = !a.atEnd() && isASCIIDigit(a.peek());
    const bool bDigit = !b.atEnd() && isASCIIDigit(b.peek());
    if (!aDigit && !bDigit) return firstDifference;
    if (aDigit != bDigit) return aDigit ? 1 : -1;
    if (firstDifference == 0 && a.peek() != b.peek()) firstDifference = a.peek() < b.peek() ? -1 : 1;
    a.advance();
    b.advance();
  }
}

int compareStreams(UnitStream a, UnitStream b, bool numeric) {
  while (!a.atEnd() && !b.atEnd()) {
    const char16_t x = a.peek();
    const char16_t y = b.peek();
    if (numeric && isASCIIDigit(x) && isASCIIDigit(y)) {
      if (const int order = compareDigitRuns(a, b)) return order;
      continue;
    }
    if (x != y) return x < y ? -1 : 1;
    a.advance();
    b.advance();
  }
  if (a.atEnd() && b.atEnd()) return 0;
  return a.atEnd() ? -1 : 1;
}

// Where a case-insensitive match of the needle that starts at `start` ends,
// or null. A match ends between two code points of the haystack: half of the
// folding of "ß" does not match "s".
const char16_t* foldedMatchEnd(const char16_t* start, const char16_t* end, const char16_t* needle,
                               const char16_t* needleEnd) {
  UnitStream text(start, end, true);
  UnitStream pattern(needle, needleEnd, true);
  while (!pattern.atEnd()) {
    if (text.atEnd() || text.peek() != pattern.peek()) return nullptr;
    text.advance();
    pattern.advance();
  }
  return text.atBoundary() ? text.position() : nullptr;
}

ZRange findFolded(const char16_t* haystack, size_t haystackCount, const char16_t* needle, size_t needleCount,
                  ZStringOptions options) {
  const char16_t* end = haystack + haystackCount;
  const char16_t* needleEnd = needle + needleCount;
  const bool anchored = options & kZStringAnchored;
  // An ASCII unit folds to itself in lower case, so a start at an ASCII unit
  // other than the needle's first folded unit is passed over at once.
  const char16_t first = UnitStream(needle, needleEnd, true).peek();
  auto cannotStart = [first](const char16_t* start) { return *start < 0x80 && asciiLower(*start) != first; };
  auto found = [&](const char16_t* start, const char16_t* matchEnd) {
    return ZRange{start - haystack, matchEnd - start};
  };
  if (!(options & kZStringBackwards)) {
    const char16_t* last = anchored ? haystack : end - 1;
    for (const char16_t* start = haystack; start <= last; ++start) {
      if (cannotStart(start)) continue;
      if (const char16_t* matchEnd = foldedMatchEnd(start, end, needle, needleEnd)) return found(start, matchEnd);
    }
    return ZRange::notFound();
  }
  // A unit of the haystack folds to at least half a unit and a unit of the
  // needle to at most three, so a match spans at most six units a needle
  // unit: an anchored backwards search starts no earlier than that.
  const char16_t* earliest = haystack;
  if (anchored && haystackCount > needleCount * 6) earliest = end - needleCount * 6;
  for (const char16_t* start = end - 1; start >= earliest; --start) {
    if (!cannotStart(start)) {
      const char16_t* matchEnd = foldedMatchEnd(start, end, needle, needleEnd);
      if (matchEnd && (!anchored || matchEnd == end)) return found(start, matchEnd);
    }
    if (start == haystack) break;
  }
  return ZRange::notFound();
}

}  // namespace

int zCompareUnits(const char16_t* a, size_t aCount, const char16_t* b, size_t bCount, ZStringOptions options) {
  const bool fold = options & kZStringCaseInsensitive;
  const bool numeric = options & kZStringNumeric;
  if (!fold && !numeric) {
    const int order = std::u16string_view(a, aCount).compare(std::u16string_view(b, bCount));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  // ASCII needs no folding tables: the common prefix of ASCII units is
  // compared directly. It ends where both sides hold a digit, so a digit run
  // is always compared whole by the streams.
  size_t at = 0;
  for (const size_t common = std::min(aCount, bCount); at < common; ++at) {
    const char16_t x = a[at];
    const char16_t y = b[at];
    if (x >= 0x80 || y >= 0x80 || (numeric && isASCIIDigit(x) && isASCIIDigit(y))) break;
    const char16_t foldedX = fold ? asciiLower(x) : x;
    const char16_t foldedY = fold ? asciiLower(y) : y;
    if (foldedX != foldedY) return foldedX < foldedY ? -1 : 1;
  }
  return compareStreams(UnitStream(a + at, a + aCount, fold), UnitStream(b + at, b + bCount, fold), numeric);
}

ZRange zFindUnits(const char16_t* haystack, size_t haystackCount, const char16_t* needle, size_t needleCount,
                  ZStringOptions options) {
  if (needleCount == 0 || haystackCount == 0) return ZRange::notFound();
  if (options & kZStringCaseInsensitive) return findFolded(haystack, haystackCount, needle, needleCount, options);
  if (needleCount > haystackCount) return ZRange::notFound();
  const std::u16string_view text(haystack, haystackCount);
  const std::u16string_view pattern(needle, needleCount);
  const auto range = [&](size_t at) {
    return at == std::u16string_view::npos ? ZRange::notFound()
                                           : ZRange{static_cast<int64_t>(at), static_cast<int64_t>(needleCount)};
  };
  switch (options & (kZStringBackwards | kZStringAnchored)) {
    case kZStringAnchored: return range(text.starts_with(pattern) ? 0 : std::u16string_view::npos);
    case kZStringBackwards | kZStringAnchored:
      return range(text.ends_with(pattern) ? haystackCount - needleCount : std::u16string_view::npos);
    case kZStringBackwards: return range(text.rfind(pattern));
    default: return range(text.find(pattern));
  }
}
