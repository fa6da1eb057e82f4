#include "app/viewer/CYViewerTextDiff.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

struct BreaksCloser {
  void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
};

// The character boundaries of a text, found by the Unicode rules for
// user-perceived characters (extended grapheme clusters).
class CharacterBreaks {
 public:
  explicit CharacterBreaks(const ZString* text) : m_length(text ? text->length() : 0) {
    if (m_length == 0 || m_length > std::numeric_limits<int32_t>::max()) return;
    m_units = text->characters();
    UErrorCode status = U_ZERO_ERROR;
    m_breaks.reset(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(m_units),
                             static_cast<int32_t>(m_length), &status));
    if (U_FAILURE(status)) m_breaks.reset();
  }

  // The last boundary at or before the index. ICU moves an index inside a
  // surrogate pair to the pair's start before it looks back, so the
  // boundaries are walked from the start instead.
  int64_t atOrBefore(int64_t index) const {
    if (index >= m_length) return m_length;
    if (index <= 0) return 0;
    if (!m_breaks) return startsCodePoint(index) ? index : index - 1;
    int64_t last = 0;
    for (int32_t at = ubrk_first(m_breaks.get()); at != UBRK_DONE && at <= index; at = ubrk_next(m_breaks.get())) {
      last = at;
    }
    return last;
  }
  // The first boundary after the index; the length at the end.
  int64_t after(int64_t index) const {
    if (index >= m_length) return m_length;
    if (m_breaks) {
      const int32_t next = ubrk_following(m_breaks.get(), static_cast<int32_t>(std::max<int64_t>(index, 0)));
      return next == UBRK_DONE ? m_length : next;
    }
    int64_t next = std::max<int64_t>(index, 0) + 1;
    while (next < m_length && !startsCodePoint(next)) ++next;
    return next;
  }
  // The characters from a boundary to the end.
  int64_t countFrom(int64_t index) const {
    int64_t count = 0;
    for (int64_t at = index; at < m_length; at = after(at)) ++count;
    return count;
  }

 private:
  // Without the break rules (ICU could not make its iterator) a character is
  // a code point.
  bool startsCodePoint(int64_t index) const {
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    return index <= 0 || index >= m_length || !isLow(m_units[index]) || !isHigh(m_units[index - 1]);
  }

  const int64_t m_length;
  const char16_t* m_units = nullptr;
  std::unique_ptr<UBreakIterator, BreaksCloser> m_breaks;
};

int64_t lengthOf(const ZString* text) { return text ? text->length() : 0; }

}  // namespace

CYViewerTextDiff::CYViewerTextDiff(const ZString* before, const ZString* after) {
  const int64_t shorter = std::min(lengthOf(before), lengthOf(after));
  int64_t same = 0;
  while (same < shorter && before->characterAtIndex(same) == after->characterAtIndex(same)) ++same;
  const CharacterBreaks breaks(before);
  m_start = breaks.atOrBefore(same);
  m_backspaces = breaks.countFrom(m_start);
  if (m_start < lengthOf(after)) m_added = after->substringFromIndex(m_start);
}
