#include "app/connection/CYKeymap.h"

#include <iterator>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"

namespace {

ZClassRegistration<CYKeymap> s_registration;

constexpr int32_t kShiftL = 0xFFE1;
constexpr int32_t kShiftR = 0xFFE2;
constexpr int32_t kControlL = 0xFFE3;
constexpr int32_t kControlR = 0xFFE4;
constexpr int32_t kMetaL = 0xFFE7;
constexpr int32_t kAltL = 0xFFE9;
constexpr int32_t kAltR = 0xFFEA;
constexpr int32_t kSuperL = 0xFFEB;
constexpr int32_t kSuperR = 0xFFEC;
constexpr int32_t kHyperL = 0xFFED;
constexpr int32_t kEscape = 0xFF1B;
constexpr int32_t kTab = 0xFF09;
constexpr int32_t kDelete = 0xFFFF;
constexpr int32_t kUp = 0xFF52;
constexpr int32_t kF1 = 0xFFBE;
constexpr int32_t kNext = kCYKeymapNextCombination;

// Named keys that mean the same on every keyboard.
constexpr CYKeymapRecord kCommonTable[] = {
    {" ", {0x20}},
    {"BACK", {kAltL, '['}},
    {"F1", {kF1}},
    {"F2", {kF1 + 1}},
    {"F3", {kF1 + 2}},
    {"F4", {kF1 + 3}},
    {"F5", {kF1 + 4}},
    {"F6", {kF1 + 5}},
    {"F7", {kF1 + 6}},
    {"F8", {kF1 + 7}},
    {"F9", {kF1 + 8}},
    {"F10", {kF1 + 9}},
    {"F11", {kF1 + 10}},
    {"F12", {kF1 + 11}},
    {"F13", {kF1 + 12}},
    {"F14", {kF1 + 13}},
    {"F15", {kF1 + 14}},
    {"F16", {kF1 + 15}},
    {"F17", {kF1 + 16}},
    {"F18", {kF1 + 17}},
    {"F19", {kF1 + 18}},
    {"XK_Down", {0xFF54}},
    {"XK_End", {0xFF57}},
    {"XK_Home", {0xFF50}},
    {"XK_KP_0", {0xFFB0}},
    {"XK_KP_1", {0xFFB1}},
    {"XK_KP_2", {0xFFB2}},
    {"XK_KP_3", {0xFFB3}},
    {"XK_KP_4", {0xFFB4}},
    {"XK_KP_5", {0xFFB5}},
    {"XK_KP_6", {0xFFB6}},
    {"XK_KP_7", {0xFFB7}},
    {"XK_KP_8", {0xFFB8}},
    {"XK_KP_9", {0xFFB9}},
    {"XK_KP_Add", {0xFFAB}},
    {"XK_KP_Decimal", {0xFFAE}},
    {"XK_KP_Divide", {0xFFAF}},
    {"XK_KP_Down", {0xFF99}},
    {"XK_KP_End", {0xFF9C}},
    {"XK_KP_Enter", {0xFF8D}},
    {"XK_KP_Equal", {0xFFBD}},
    {"XK_KP_Home", {0xFF95}},
    {"XK_KP_Insert", {0xFF9E}},
    {"XK_KP_Left", {0xFF96}},
    {"XK_KP_Multiply", {0xFFAA}},
    {"XK_KP_Page_Down", {0xFF9B}},
    {"XK_KP_Page_Up", {0xFF9A}},
    {"XK_KP_Right", {0xFF98}},
    {"XK_KP_Subtract", {0xFFAD}},
    {"XK_KP_Up", {0xFF97}},
    {"XK_Left", {0xFF51}},
    {"XK_Num_Lock", {0xFF7F}},
    {"XK_Page_Down", {0xFF56}},
    {"XK_Page_Up", {0xFF55}},
    {"XK_Pause", {0xFF13}},
    {"XK_Print", {0xFF61}},
    {"XK_Right", {0xFF53}},
    {"XK_Scroll_Lock", {0xFF14}},
    {"XK_Up", {kUp}},
    {"backspace", {0xFF08}},
    {"capslock", {0xFFE5}},
    {"clear", {0xFF0B}},
    {"delete", {kDelete}},
    {"enter", {0xFF0D}},
    {"escape", {kEscape}},
    {"tab", {kTab}},
    {nullptr, {}},
};

// Commands and modifiers of a PC keyboard.
constexpr CYKeymapRecord kPCTable[] = {
    {"copy", {kControlL, 'c'}},
    {"cut", {kControlL, 'x'}},
    {"paste", {kControlL, 'v'}},
    {"undo", {kControlL, 'z'}},
    {"redo", {kControlL, 'y'}},
    {"select_all", {kControlL, 'a'}},
    {"find", {kControlL, 'f'}},
    {"ctrlaltdel", {kAltL, kControlL, kDelete}},
    {"next_window", {kAltL, kEscape}},
    {"prev_window", {kAltL, kShiftL, kTab}},
    {"modifier_alt", {kAltL}},
    {"modifier_alt_right", {kAltR}},
    {"modifier_ctrl", {kControlL}},
    {"modifier_ctrl_right", {kControlR}},
    {"modifier_shift", {kShiftL}},
    {"modifier_shift_right", {kShiftR}},
    {"modifier_win", {kSuperL}},
    {"modifier_win_right", {kSuperR}},
    {nullptr, {}},
};

// Commands and modifiers of a Mac keyboard: Command is sent as Alt_L, Option
// as Meta_L, and the right-hand modifiers as the left-hand ones.
constexpr CYKeymapRecord kMacTable[] = {
    {"copy", {kAltL, 'c'}},
    {"cut", {kAltL, 'x'}},
    {"paste", {kAltL, 'v'}},
    {"undo", {kAltL, 'z'}},
    {"redo", {kAltL, 'Z'}},
    {"close_window", {kAltL, 'w'}},
    {"minimize", {kAltL, 'm'}},
    {"quit_app", {kAltL, 'q'}},
    {"all_windows", {kControlL, kUp}},
    {"force_quit", {kMetaL, kAltL, kEscape}},
    {"show_desktop", {kF1 + 10}},
    {"eject", {kAltL, 'e', kNext}},
    {"spotlight", {kAltL, ' ', kNext}},
    {"zoomIn", {kMetaL, kAltL, '=', kNext}},
    {"zoomOut", {kMetaL, kAltL, '-', kNext}},
    {"windowsMinimize", {kAltL, ' ', kNext, kShiftL, 'N'}},
    {"modifier_cmd", {kAltL}},
    {"modifier_cmd_right", {kAltL}},
    {"modifier_alt", {kMetaL}},
    {"modifier_alt_right", {kMetaL}},
    {"modifier_ctrl", {kControlL}},
    {"modifier_ctrl_right", {kControlL}},
    {"modifier_shift", {kShiftL}},
    {"modifier_shift_right", {kShiftL}},
    {"modifier_fn", {kHyperL}},
    {nullptr, {}},
};

struct CodePair {
  int32_t from;
  int32_t to;
};

// Linux input scan codes to Android key codes, searched in order. The Equal
// key is Android's KEYCODE_EQUALS (70), not KEYCODE_PLUS: Plus would make the
// key type "+" where the keyboard types "=".
constexpr CodePair kScanCodes[] = {
    {28, 66},   {1, 111},   {14, 67},   {15, 61},   {57, 62},   {12, 69},   {13, 70},   {26, 71},   {27, 72},
    {43, 73},   {39, 74},   {40, 75},   {41, 68},   {51, 55},   {52, 56},   {53, 76},   {58, 115},  {59, 131},
    {60, 132},  {61, 133},  {62, 134},  {63, 135},  {64, 136},  {65, 137},  {66, 138},  {67, 139},  {68, 140},
    {87, 141},  {88, 142},  {104, 92},  {109, 93},  {111, 112}, {106, 22},  {105, 21},  {108, 20},  {103, 19},
    {82, 144},  {79, 145},  {80, 146},  {81, 147},  {75, 148},  {76, 149},  {77, 150},  {71, 151},  {72, 152},
    {73, 153},  {78, 157},  {121, 159}, {98, 154},  {83, 158},  {96, 160},  {117, 161}, {179, 162}, {55, 155},
    {180, 163}, {74, 156},  {69, 143},
};

// Android key codes to keysyms, searched in order. The keypad's decimal point
// (158) is KP_Decimal: KP_Separator, the keypad comma's keysym, has no key on
// an Apple or a Windows keyboard, so the key would type nothing there.
constexpr CodePair kAndroidKeys[] = {
    {29, 'a'},     {30, 'b'},     {31, 'c'},     {32, 'd'},     {33, 'e'},     {34, 'f'},     {35, 'g'},
    {36, 'h'},     {37, 'i'},     {38, 'j'},     {39, 'k'},     {40, 'l'},     {41, 'm'},     {42, 'n'},
    {43, 'o'},     {44, 'p'},     {45, 'q'},     {46, 'r'},     {47, 's'},     {48, 't'},     {49, 'u'},
    {50, 'v'},     {51, 'w'},     {52, 'x'},     {53, 'y'},     {54, 'z'},     {7, '0'},      {8, '1'},
    {9, '2'},      {10, '3'},     {11, '4'},     {12, '5'},     {13, '6'},     {14, '7'},     {15, '8'},
    {16, '9'},     {131, 0xFFBE}, {132, 0xFFBF}, {133, 0xFFC0}, {134, 0xFFC1}, {135, 0xFFC2}, {136, 0xFFC3},
    {137, 0xFFC4}, {138, 0xFFC5}, {139, 0xFFC6}, {140, 0xFFC7}, {141, 0xFFC8}, {142, 0xFFC9}, {144, 0xFFB0},
    {145, 0xFFB1}, {146, 0xFFB2}, {147, 0xFFB3}, {148, 0xFFB4}, {149, 0xFFB5}, {150, 0xFFB6}, {151, 0xFFB7},
    {152, 0xFFB8}, {153, 0xFFB9}, {66, 0xFF0D},  {111, 0xFF1B}, {112, 0xFFFF}, {61, 0xFF09},  {62, ' '},
    {70, '='},     {69, '-'},     {81, '+'},     {71, '['},     {72, ']'},     {73, '\\'},    {74, ';'},
    {75, '\''},    {68, '`'},     {55, ','},     {56, '.'},     {76, '/'},     {115, 0xFFE5}, {122, 0xFF50},
    {92, 0xFF55},  {123, 0xFF57}, {93, 0xFF56},  {67, 0xFF08},  {22, 0xFF53},  {21, 0xFF51},  {20, 0xFF54},
    {19, 0xFF52},  {157, 0xFFAB}, {159, 0xFFAC}, {154, 0xFFAF}, {158, 0xFFAE}, {160, 0xFF8D}, {161, 0xFFBD},
    {162, '('},    {155, 0xFFAA}, {163, ')'},    {156, 0xFFAD}, {143, 0xFF7F},
};

// Unshifted and shifted character of each key of a US keyboard; the pair of
// zero bytes ends the table.
constexpr char kShiftedUS[][2] = {
    {'`', '~'}, {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'},  {'6', '^'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}, {'a', 'A'},  {'b', 'B'}, {'c', 'C'},
    {'d', 'D'}, {'e', 'E'}, {'f', 'F'}, {'g', 'G'}, {'h', 'H'}, {'i', 'I'},  {'j', 'J'}, {'k', 'K'},
    {'l', 'L'}, {'m', 'M'}, {'n', 'N'}, {'o', 'O'}, {'p', 'P'}, {'q', 'Q'},  {'r', 'R'}, {'s', 'S'},
    {'t', 'T'}, {'u', 'U'}, {'v', 'V'}, {'w', 'W'}, {'x', 'X'}, {'y', 'Y'},  {'z', 'Z'}, {'[', '{'},
    {']', '}'}, {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {0, 0},
};

int findPair(const CodePair* begin, const CodePair* end, int32_t from, int32_t* to) {
  for (const CodePair* pair = begin; pair != end; ++pair) {
    if (pair->from == from) {
      *to = pair->to;
      return 0;
    }
  }
  return -1;
}

ZSmartPtr<ZString> stringOf(const char* text) { return ZString::createWithUTF8String(text); }

ZSmartPtr<ZArray> singleKey(uint16_t keysym) {
  ZSmartPtr<ZMutableArray> combination = ZMutableArray::create();
  combination->addObject(ZNumber::numberWithInt(keysym));
  return combination;
}

}  // namespace

ZSmartPtr<CYKeymap> CYKeymap::create() { return ZClassFactory::shared()->createInstanceOf<CYKeymap>(0); }

CYKeymap::CYKeymap()
    : m_layouts(ZMutableDictionary::create()),
      m_commonTable(buildLayoutTable(kCommonTable)),
      m_pcTable(buildLayoutTable(kPCTable)),
      m_macTable(buildLayoutTable(kMacTable)) {
  for (const CYKeymapLayoutRecords& layout : kCYKeymapLayouts)
    m_layouts->setObjectForKey(buildLayoutTable(layout.records), stringOf(layout.locale));
}

ZSmartPtr<ZMutableDictionary> CYKeymap::buildLayoutTable(const CYKeymapRecord* records) {
  ZSmartPtr<ZMutableDictionary> table = ZMutableDictionary::create();
  for (const CYKeymapRecord* record = records; record && record->name; ++record) {
    ZSmartPtr<ZString> name = ZString::createWithUTF8String(record->name);
    if (!name || name->length() == 0) continue;
    ZSmartPtr<ZMutableArray> combination = ZMutableArray::create();
    ZSmartPtr<ZMutableArray> list;
    for (int32_t value : record->values) {
      if (value == kCYKeymapEndOfRecord) break;
      if (value == kCYKeymapNextCombination) {
        if (!list) list = ZMutableArray::create();
        list->addObject(combination);
        combination = ZMutableArray::create();
      } else {
        combination->addObject(ZNumber::numberWithInt(value));
      }
    }
    if (list && combination->count() > 0) list->addObject(combination);
    if (list) {
      table->setObjectForKey(list, name);
    } else {
      table->setObjectForKey(combination, name);
    }
  }
  return table;
}

ZArray* CYKeymap::keysForName(const ZString* name, int32_t keyboardKind) const {
  if (!name) return nullptr;
  const ZMutableDictionary* kindTable = keyboardKind == kCYKeyboardKindPC    ? m_pcTable.get()
                                        : keyboardKind == kCYKeyboardKindMac ? m_macTable.get()
                                                                             : nullptr;
  if (kindTable) {
    if (ZObject* entry = kindTable->objectForKey(name).get()) return zCastBorrowed<ZArray>(entry);
  }
  return zCastBorrowed<ZArray>(m_commonTable->objectForKey(name).get());
}

ZArray* CYKeymap::layoutEntry(const ZString* layout, const ZString* name) const {
  ZSmartPtr<ZDictionary> table = zCast<ZDictionary>(m_layouts->objectForKey(layout));
  if (!table) return nullptr;
  // The table, and so the entry, lives as long as the map.
  return zCastBorrowed<ZArray>(table->objectForKey(name).get());
}

ZSmartPtr<ZArray> CYKeymap::keySequenceForName(const ZString* name, const ZString* layoutName,
                                               int32_t keyboardKind) const {
  if (!name) return nullptr;
  if (ZArray* entry = keysForName(name, keyboardKind)) return ZSmartPtr<ZArray>(entry);
  if (layoutName) {
    ZSmartPtr<ZMutableString> base = ZMutableString::createWithString(layoutName);
    base->replaceOccurrences(stringOf("-").get(), stringOf("_").get(), 0);
    const char* const pcSuffixes[] = {"_win", "_mac", ""};
    const char* const macSuffixes[] = {"_mac", ""};
    const bool pc = keyboardKind == kCYKeyboardKindPC;
    const char* const* suffix = pc ? std::begin(pcSuffixes) : std::begin(macSuffixes);
    const char* const* end = pc ? std::end(pcSuffixes) : std::end(macSuffixes);
    for (; suffix != end; ++suffix) {
      ZSmartPtr<ZString> layout = base->stringByAppendingString(stringOf(*suffix).get());
      if (ZArray* entry = layoutEntry(layout.get(), name)) return ZSmartPtr<ZArray>(entry);
    }
  }
  if (ZArray* entry = layoutEntry(stringOf("en_US").get(), name)) return ZSmartPtr<ZArray>(entry);
  uint16_t keysym = 0;
  if (name->length() == 1 && unicodeToKeysym(name->characterAtIndex(0), &keysym) == 0) return singleKey(keysym);
  return nullptr;
}

ZSmartPtr<ZMutableArray> CYKeymap::keySequencesForNames(const ZString* text, const ZString* layoutName,
                                                        int32_t keyboardKind) const {
  if (!text) return nullptr;
  ZSmartPtr<ZMutableArray> sequences;
  for (int64_t i = 0; i < text->length(); ++i) {
    ZSmartPtr<ZArray> entry = keySequenceForName(text->substringWithRange(i, 1).get(), layoutName, keyboardKind);
    if (!entry) continue;
    if (!sequences) sequences = ZMutableArray::create();
    sequences->addObject(entry);
  }
  return sequences;
}

int androidKeyToKeysym(int32_t keyCode, int32_t scanCode, uint16_t* keysym) {
  if (keyCode == 0 && findPair(std::begin(kScanCodes), std::end(kScanCodes), scanCode, &keyCode) != 0) return -1;
  int32_t found = 0;
  if (findPair(std::begin(kAndroidKeys), std::end(kAndroidKeys), keyCode, &found) != 0) return -1;
  if (keysym) *keysym = static_cast<uint16_t>(found);
  return 0;
}

int shiftedCharacterUS(char16_t character, char16_t* shifted) {
  if (character == u'`') {
    if (shifted) *shifted = u'~';
    return 0;
  }
  for (const auto& pair : kShiftedUS) {
    if (pair[0] == 0) break;
    if (character == static_cast<char16_t>(pair[0])) {
      if (shifted) *shifted = static_cast<char16_t>(pair[1]);
      return 0;
    }
  }
  return -1;
}

int unicodeToKeysym(char16_t unit, uint16_t* keysym) {
  if ((unit >= 32 && unit <= 126) || (unit >= 160 && unit <= 255)) {
    if (keysym) *keysym = unit;
    return 0;
  }
  for (const CYKeysymCharacter& pair : kCYKeysymCharacters) {
    if (pair.unit == unit) {
      if (keysym) *keysym = pair.keysym;
      return 0;
    }
  }
  return -1;
}
