#pragma once
// Typed text as the toolkit sees it, from SDL's text events: the text a key
// or an input method commits, and the composition an input method shows
// while the user composes, with its caret or selection. SDL counts the
// composition's positions in characters; the toolkit's ranges count UTF-16
// units, as its strings do.

#include <SDL.h>

#include <cstdint>

#include "foundation/ZRange.h"
#include "foundation/ZString.h"

// The committed text; null when the event holds none, or bytes that are not
// UTF-8.
ZSmartPtr<ZString> uiSDLCommittedText(const SDL_TextInputEvent& event);

struct UISDLComposition {
  // Empty when the composition ended or was cleared.
  ZSmartPtr<ZString> text;
  // The selected part of the text, in UTF-16 units; empty: the caret.
  ZRange selection;
};

// kZResultOK with the composition, or kZResultInvalidArguments, leaving it
// as it was, for bytes that are not UTF-8. Positions past the text's end
// are taken to its end; a negative length selects nothing.
int32_t uiSDLComposition(const SDL_TextEditingEvent& event, UISDLComposition& composition);
// The same from the form of the event that carries longer text.
int32_t uiSDLComposition(const SDL_TextEditingExtEvent& event, UISDLComposition& composition);
