#pragma once
// Ranges in text fields count UTF-16 units, as the field's delegate sees
// them. A range from outside (a delegate, the selection a caller sets) may
// run past the text or split a surrogate pair; these helpers bring it to
// whole characters of the text, so an edit never leaves half a pair behind.

#include <cstdint>

#include "foundation/ZRange.h"

class ZString;

namespace ui_text {

// Within a text of that many units: the location at most the length, the
// range at most to the end; a negative location or length counts as 0.
ZRange clamp(ZRange range, int64_t textLength) noexcept;
// Clamped, then widened so that neither end falls between the two units of a
// surrogate pair.
ZRange wholeCharacters(const ZString* text, ZRange range);
// The character before the index (one unit, or two for a pair): what a
// backspace there deletes; empty at the start.
ZRange characterBefore(const ZString* text, int64_t index);
// The number of characters (a pair counts once).
int64_t characterCount(const ZString* text);

}  // namespace ui_text
