#pragma once
// The one sentence the user reads for a failure: the alert text of a result
// code, with the detail text the failing component supplied (a server's
// reason, a gateway's error) where the code carries one. Texts are looked up
// in the application's translations with the English text as the key; detail
// texts, addresses and the number of an unknown code are never translated.
// The short texts of log lines are a different table (zResultCodeMessage).

#include <cstdint>
#include <span>

#include "foundation/ZString.h"

// How a code uses the detail text.
enum class CYErrorDetail : uint8_t {
  // The text alone; a detail changes nothing.
  kIgnored,
  // The detail itself, untranslated, whenever one is given (even empty);
  // otherwise the text, or no text at all when the row has none.
  kReplacesText,
  // The translated prefix directly followed by the detail when one is
  // given; otherwise the text.
  kAfterPrefix,
};

struct CYErrorMessageRow {
  int32_t code;
  // English; null when the code has no text of its own.
  const char* text;
  CYErrorDetail detail = CYErrorDetail::kIgnored;
  const char* detailPrefix = nullptr;
  // Never translated; follows the text after a blank (a help-page address).
  const char* address = nullptr;
};

// Every code with a text of its own, in table order.
std::span<const CYErrorMessageRow> cyErrorMessageRows();

// The text for the code and its optional detail. A code without a row gives
// the translated "Unknown error", a blank and the code in decimal. The only
// null answer is a code whose text is only its detail, given without one
// (-2003, the VNC server's own failure reason).
ZSmartPtr<ZString> localizedErrorMessageForCode(int32_t code, const ZString* detail);
