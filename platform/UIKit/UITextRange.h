#pragma once
// Ranges in text fields count UTF-16 units, as the field's delegate sees
// them. A range from outside (a delegate, the selection a caller sets) may
// run past the text or split a surrogate pair; these helpers bring it to
// whole characters of the text, so an edit never leaves half a pair behind.

#include <cstdint>

#include "foundation/ZRange.h"
#include "foundation/ZSmartPtr.h"

class ZString;

namespace ui_text {

// Within a text of that many units: the location at most the length, the
// range at most to the end; a negative location or length counts as 0.
ZRange clamp(ZRange range, int64_t textLength) noexcept;
// Clamped, then widened so that neither end falls between the two units of a
// surrogate pair; a caret inside a pair moves before it.
ZRange wholeCharacters(const ZString* text, ZRange range);
// The character before the index (one unit, or two for a pair): what a
// backspace there deletes; empty at the start.
ZRange characterBefore(const ZString* text, int64_t index);
// The number of characters (a pair counts once).
int64_t characterCount(const ZString* text);

// One edit of a text as its delegate is asked about it: the units replaced
// and what replaces them.
struct Edit {
  ZRange range;
  ZSmartPtr<ZString> replacement;
};
// Typing or pasting over the selection (whole characters of it).
Edit insertion(const ZString* text, ZRange selection, const ZString* typed);
// A backspace: the selection when there is one, else the character before
// the caret; an empty range at the start of the text.
Edit backspace(const ZString* text, ZRange selection);
// The text with the edit made; the caret goes after the replacement.
ZSmartPtr<ZString> apply(const ZString* text, const Edit& edit, ZRange* caret);

}  // namespace ui_text
