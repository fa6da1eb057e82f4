#pragma once
// What every font and every text operation shares: one fontconfig
// configuration, one FreeType library and one Pango font map, with the cairo
// font options fixed so text looks and measures the same on every machine
// (grey antialiasing, no hinting, unhinted metrics).
//
// Fonts are made on any thread and text is measured from any thread, but the
// font map, its caches and FreeType's library are not thread-safe: every use
// of them holds the engine's lock.
//
// "Helvetica" is looked up as Nimbus Sans (the same metrics), then DejaVu
// Sans, ahead of whatever the configuration offers.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pango/pangocairo.h>

#include "foundation/ZMutexInline.h"

class ZString;

class ZTextEngine {
 public:
  // Held around every use of what follows.
  static ZMutexInline& mutex();

  // The configuration fonts are found in, created on first use from the
  // process's fontconfig setup (FONTCONFIG_FILE when set); null when
  // fontconfig cannot be set up.
  static FcConfig* config();
  static FT_Library freeType();
  // A new Pango context over the shared font map with the fixed font options;
  // the caller unrefs it.
  static PangoContext* createContext();
  // Needs no lock.
  static const cairo_font_options_t* fontOptions();

  // How a line-break code lays text out.
  struct LineBreak {
    // False: lines break only at line feeds and are clipped at the edge.
    bool wraps;
    PangoWrapMode wrap;
    PangoEllipsizeMode ellipsize;
  };
  // 0 clip, 1 characters, 2 words (a word longer than the line breaks at
  // characters), 3 head, 4, 6 and 7 tail, 5 middle, any other words.
  static LineBreak lineBreak(int32_t code);
  // 0 left, 1 right, 2 centre, 3 justified (left-aligned), any other left.
  static PangoAlignment alignment(int32_t code, bool* justify);

  // The text as UTF-8 (a lone surrogate becomes U+FFFD), and when asked the
  // byte offset of each UTF-16 unit, with one more for the end.
  static std::string utf8(const ZString* text, std::vector<int32_t>* offsets = nullptr);
  // One Unicode scalar value as UTF-8; empty for a surrogate or a value
  // beyond U+10FFFF.
  static std::string utf8(uint32_t character);

  // Pango units from a positive number of pixels, or -1 (no limit) for one
  // that Pango's integers cannot hold or that is not finite.
  static int32_t pangoWidth(double pixels);
};
