#pragma once
// Comparing and searching runs of UTF-16 units, independent of the locale.
// Case-insensitive work folds both sides with ICU's full case folding on the
// fly, a code point at a time, so nothing is allocated.

#include <cstddef>

#include "foundation/ZRange.h"
#include "foundation/ZString.h"

// -1, 0 or 1 in code-unit order. kZStringCaseInsensitive compares the case
// foldings; kZStringNumeric compares runs of ASCII digits by their value.
int zCompareUnits(const char16_t* a, size_t aCount, const char16_t* b, size_t bCount, ZStringOptions options);

// The first occurrence of the needle in the haystack (the last one with
// kZStringBackwards), relative to the haystack; kZStringAnchored asks for one
// at the start (at the end when backwards). A case-insensitive match may
// differ in length from the needle ("ß" matches "SS"). Not found, and an empty
// needle, give ZRange::notFound().
ZRange zFindUnits(const char16_t* haystack, size_t haystackCount, const char16_t* needle, size_t needleCount,
                  ZStringOptions options);
