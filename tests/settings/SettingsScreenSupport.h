#pragma once
// Settings screens as the editor shows them, for comparing a whole screen
// with the rows it should hold, and the small steps that set a record up for
// one.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/settings/CYSettingsTable.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

// The eight experience switches of the custom RDP performance profile, as
// the editor shows them for an RDP record.
inline const std::string kRDPExperienceRows =
    "  bool rdp.enableWallpaper title=\"Wallpaper\"\n"
    "  bool rdp.enableFullWindowDrag title=\"Full Window Drag\"\n"
    "  bool rdp.enableMenuAnimations title=\"Menu Animations\"\n"
    "  bool rdp.enableTheming title=\"Theming\"\n"
    "  bool rdp.enableCursorShadow title=\"Cursor Shadow\"\n"
    "  bool rdp.enableCursorSettings title=\"Cursor Blinking\"\n"
    "  bool rdp.enableFontSmoothing title=\"Font Smoothing\"\n"
    "  bool rdp.enableDesktopComposition title=\"Desktop Composition\"\n";

// The RDP Desktop and Performance sections as the editor shows them for the
// default profiles.
inline const std::string kRDPDesktopRows =
    "section \"Desktop\"\n"
    "  select rdp.desktopSizeProfile title=\"Desktop Size\" tap=choices\n"
    "  select rdp.desktopScaleProfile title=\"Desktop Scale\" tap=choices\n"
    "footer \"Note: Autofit and Desktop Scale are only available on non-server Windows editions starting from "
    "8.1\"\n";
inline const std::string kRDPPerformanceRows =
    "section \"Performance\"\n"
    "  select rdp.performanceProfile title=\"Performance\" tap=choices\n"
    "  bool rdp.compression title=\"Compression\"\n"
    "  select rdp.colorDepth title=\"Color Depth\" tap=choices\n"
    "  bool rdp.enableEGFX title=\"Enhanced Graphics (H.264)\"\n";

// The same two sections with the custom desktop size and performance profiles.
inline const std::string kRDPCustomDesktopAndPerformanceRows =
    "section \"Desktop\"\n"
    "  select rdp.desktopSizeProfile title=\"Desktop Size\" tap=choices\n"
    "  int rdp.desktopWidth title=\"Desktop Width\"\n"
    "  int rdp.desktopHeight title=\"Desktop Height\"\n"
    "  select rdp.desktopScaleProfile title=\"Desktop Scale\" tap=choices\n"
    "footer \"Note: Autofit and Desktop Scale are only available on non-server Windows editions starting from "
    "8.1\"\n"
    "section \"Performance\"\n"
    "  select rdp.performanceProfile title=\"Performance\" tap=choices\n"
    "  bool rdp.compression title=\"Compression\"\n"
    "  select rdp.colorDepth title=\"Color Depth\" tap=choices\n" +
    kRDPExperienceRows + "  bool rdp.enableEGFX title=\"Enhanced Graphics (H.264)\"\n";

// A dump line split into its fields; quoted texts and [lists] stay whole.
inline std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  int depth = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      field += c;
      if (c == '\\' && i + 1 < line.size()) {
        field += line[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == ' ' && depth == 0) {
      if (!field.empty()) fields.push_back(field);
      field.clear();
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[' || c == '<') ++depth;
    if ((c == ']' || c == '>') && depth > 0) --depth;
    field += c;
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

inline bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The screen of the record for the kind and options as the editor builds it,
// as the table's dump without what the record's values decide (the value
// shown, the placeholder, a slider's bounds, a switch's position): which rows
// stand in which sections, of which type, with which title, flags and tap.
// A section hint keeps its value, which is its text and no record value.
inline std::string screen(CYSettingsModel* record, const char* kind, const ZDictionary* options = nullptr) {
  ZSmartPtr<CYSettingsTable> table = CYSettingsTable::create(record, str(kind).get(), options);
  const std::string dump = table->dump();
  std::string out;
  size_t start = 0;
  while (start < dump.size()) {
    const size_t end = dump.find('\n', start);
    const std::string line = dump.substr(start, end - start);
    start = end + 1;
    if (!startsWith(line, "  ")) {
      out += line + "\n";
      continue;
    }
    std::string kept = " ";
    const std::vector<std::string> fields = fieldsOf(line);
    const bool sectionHint = !fields.empty() && fields.front() == "sectionHint";
    for (const std::string& field : fields) {
      if ((startsWith(field, "value=") && !sectionHint) || startsWith(field, "placeholder=") ||
          startsWith(field, "range=") || field == "on" || field == "off") {
        continue;
      }
      kept += " " + field;
    }
    out += kept + "\n";
  }
  return out;
}

// Options with each named flag true.
inline ZSmartPtr<ZDictionary> options(std::initializer_list<const char*> names) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const char* name : names) dictionary->setObjectForKey(ZNumber::trueNumber(), str(name));
  return dictionary;
}

// A new computer of the type named "Office" at "office.example".
inline ZSmartPtr<RFBServerSettings> computer(const char* type) {
  return RFBServerSettings::createWithType(str(type).get(), str("Office").get(), str("office.example").get(), nullptr);
}

inline void setString(CYSettingsModel* record, const char* key, const char* value) {
  record->setObjectForKey(str(value).get(), str(key).get());
}

inline void setFlag(CYSettingsModel* record, const char* key, bool value) {
  record->setBoolForKey(value, str(key).get());
}

}  // namespace settings_test
