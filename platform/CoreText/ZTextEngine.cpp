#include "platform/CoreText/ZTextEngine.h"

#include <cmath>
#include <limits>

#include <pango/pangofc-fontmap.h>

#include "foundation/ZString.h"

namespace {

// Tried in this order for "Helvetica", before the configuration's own rules.
constexpr char kHelveticaAlias[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Helvetica</family>
    <prefer><family>Nimbus Sans</family><family>DejaVu Sans</family></prefer>
  </alias>
</fontconfig>
)";

struct Engine {
  FcConfig* config = nullptr;
  FT_Library freeType = nullptr;
  PangoFontMap* fontMap = nullptr;

  Engine() {
    config = FcInitLoadConfigAndFonts();
    if (config) FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kHelveticaAlias), FcTrue);
    if (FT_Init_FreeType(&freeType) != 0) freeType = nullptr;
    fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (fontMap && config) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
  }
};

// Made on first use under the engine's lock and kept for the process: fonts
// and their caches may be reached until the very end.
Engine& engine() {
  static Engine* shared = new Engine();
  return *shared;
}

void appendUTF8(std::string& out, uint32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | scalar >> 6);
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | scalar >> 12);
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | scalar >> 18);
    out += static_cast<char>(0x80 | (scalar >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

}  // namespace

ZMutexInline& ZTextEngine::mutex() {
  static ZMutexInline* shared = new ZMutexInline();
  return *shared;
}

FcConfig* ZTextEngine::config() { return engine().config; }

FT_Library ZTextEngine::freeType() { return engine().freeType; }

PangoContext* ZTextEngine::createContext() {
  Engine& shared = engine();
  if (!shared.fontMap) return nullptr;
  PangoContext* context = pango_font_map_create_context(shared.fontMap);
  pango_cairo_context_set_font_options(context, fontOptions());
  // Glyphs stay where the unhinted metrics put them, not on whole pixels.
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
  return context;
}

// Apart from the engine, so a bitmap can take them without starting
// fontconfig.
const cairo_font_options_t* ZTextEngine::fontOptions() {
  static cairo_font_options_t* const options = [] {
    cairo_font_options_t* created = cairo_font_options_create();
    cairo_font_options_set_antialias(created, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(created, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(created, CAIRO_HINT_METRICS_OFF);
    return created;
  }();
  return options;
}

ZTextEngine::LineBreak ZTextEngine::lineBreak(int32_t code) {
  switch (code) {
    case 0: return {false, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_NONE};
    case 1: return {true, PANGO_WRAP_CHAR, PANGO_ELLIPSIZE_NONE};
    case 3: return {true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_START};
    case 4:
    case 6:
    case 7: return {true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_END};
    case 5: return {true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_MIDDLE};
    default: return {true, PANGO_WRAP_WORD_CHAR, PANGO_ELLIPSIZE_NONE};
  }
}

PangoAlignment ZTextEngine::alignment(int32_t code, bool* justify) {
  *justify = code == 3;
  switch (code) {
    case 1: return PANGO_ALIGN_RIGHT;
    case 2: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
  }
}

std::string ZTextEngine::utf8(const ZString* text, std::vector<int32_t>* offsets) {
  std::string out;
  if (offsets) offsets->clear();
  if (!text) {
    if (offsets) offsets->push_back(0);
    return out;
  }
  const char16_t* units = text->characters();
  const int64_t count = text->length();
  for (int64_t i = 0; i < count; ++i) {
    if (offsets) offsets->push_back(static_cast<int32_t>(out.size()));
    uint32_t scalar = units[i];
    if (scalar >= 0xD800 && scalar < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      appendUTF8(out, scalar);
      // The low surrogate starts nowhere of its own: a run may not split the
      // pair, so it maps to the pair's start.
      if (offsets) offsets->push_back(offsets->back());
      ++i;
      continue;
    }
    if (scalar >= 0xD800 && scalar < 0xE000) scalar = 0xFFFD;
    appendUTF8(out, scalar);
  }
  if (offsets) offsets->push_back(static_cast<int32_t>(out.size()));
  return out;
}

std::string ZTextEngine::utf8(uint32_t character) {
  std::string out;
  if ((character >= 0xD800 && character < 0xE000) || character > 0x10FFFF) return out;
  appendUTF8(out, character);
  return out;
}

int32_t ZTextEngine::pangoWidth(double pixels) {
  const double units = pixels * PANGO_SCALE;
  if (!std::isfinite(units) || units >= static_cast<double>(std::numeric_limits<int32_t>::max())) return -1;
  return static_cast<int32_t>(std::ceil(units));
}
