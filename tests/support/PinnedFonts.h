#pragma once
// Text in these tests never depends on the machine's fonts: before any font
// is made, the program points fontconfig (FONTCONFIG_FILE) at a configuration
// of its own that knows only the fonts under tests/fonts, aliases
// "Helvetica" to DejaVu Sans and keeps its cache in a private folder.

#include <string>

namespace pinned_fonts {

// tests/fonts, absolute.
std::string folder();
// The file of a font under tests/fonts.
std::string file(const char* name);

}  // namespace pinned_fonts
