#pragma once
// Base64 text in the standard alphabet (A-Z, a-z, 0-9, "+", "/") with "="
// padding and no line breaks: credentials in HTTP Basic authentication, the
// WebSocket handshake key, binary values in settings.

#include "foundation/ZObject.h"

class ZData;
class ZMutableData;
class ZMutableString;
class ZString;

// The text of the bytes, padded to whole groups of four; an empty or null data
// gives an empty string.
ZSmartPtr<ZMutableString> encodeBase64(const ZData* data);

// The bytes of the text. Trailing "=" are dropped (any number of them), a
// single character left over after the whole groups is ignored, and the low
// bits of a short last group are dropped. Null when any other character lies
// outside the alphabet (a space, a line break, an "=" before the end) or the
// text is null; an empty text decodes to an empty data.
ZSmartPtr<ZMutableData> decodeBase64(const ZString* text);
