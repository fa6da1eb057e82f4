#pragma once
// What a change of the viewer's hidden typing field means on the remote
// computer, which only takes keys: the field's text before and after are
// compared from their start, and the change is typed as BackSpaces for the
// characters of the old text from where they part, then the new text from
// there. A character is what a person sees as one (a grapheme: an emoji of
// two UTF-16 units, a letter with its combining accents), since that is what
// one BackSpace takes away on the remote side. The two texts part at the
// start of the character in which they first differ, so a change inside one
// (another emoji with the same first unit, an accent added to a letter with
// one) retypes that character whole rather than half of it.
//
// Plain values; any thread.

#include <cstdint>

#include "foundation/ZString.h"

class CYViewerTextDiff final {
 public:
  // Either text may be null, which counts as empty.
  CYViewerTextDiff(const ZString* before, const ZString* after);

  // Where the texts part, in UTF-16 units: a character boundary of the old
  // text, before which both are the same.
  int64_t start() const { return m_start; }
  // The characters of the old text from the start to its end.
  int64_t backspaces() const { return m_backspaces; }
  // The new text from the start; null when nothing is added.
  const ZSmartPtr<ZString>& added() const { return m_added; }

 private:
  int64_t m_start = 0;
  int64_t m_backspaces = 0;
  ZSmartPtr<ZString> m_added;
};
