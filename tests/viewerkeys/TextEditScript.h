#pragma once
// Random edits of the viewer's typing field, on text full of characters
// that stress where one character ends (accents, emoji with skin tones and
// joiners, flags, Hangul, CR LF, Indic marks, controls, any code point), and
// a model of the remote side that only takes BackSpaces and typed text.
//
// The remote buffer starts with a history of plain letters: a BackSpace
// takes its last character away, as the Unicode rules count characters
// over the whole buffer, so a BackSpace too many eats the history. The
// field's leading space stands for the character before the remote cursor:
// while the field starts with it, the remote must hold the history and then
// the field's text after the space; an edit inside the field's first
// character uses it up (one history letter goes), and an emptied field gets
// a new one. Edits after which no remote side could follow the field (its
// first character joining whatever precedes it on the remote side) are not
// made. Shared by the gtest and the libFuzzer target; the model counts
// characters with ICU's C++ iterator, apart from the viewer's own code.

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZString.h"

namespace viewer_keys {

using Text = std::u16string;

inline Text toText(const ZString* string) {
  if (!string) return {};
  return Text(string->characters(), string->characters() + string->length());
}

inline ZSmartPtr<ZString> toZString(const Text& text) {
  return ZString::createWithBytes(text.data(), text.size() * 2, kZStringEncodingUTF16LE);
}

// Every character boundary of the text, 0 and its length included.
inline std::vector<int32_t> boundaries(const Text& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString string(false, text.data(), static_cast<int32_t>(text.size()));
  breaks->setText(string);
  std::vector<int32_t> found;
  for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next()) found.push_back(at);
  return found;
}

inline std::string describe(const Text& text) {
  std::string out;
  for (const char16_t unit : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", unsigned(unit));
    out += hex;
  }
  return out.empty() ? "(empty)" : out;
}

class RemoteBuffer {
 public:
  void reset(Text text) { m_text = std::move(text); }
  void backspace() {
    ++m_backspaces;
    const std::vector<int32_t> at = boundaries(m_text);
    if (at.size() >= 2) m_text.resize(static_cast<size_t>(at[at.size() - 2]));
  }
  void type(const Text& text) { m_text += text; }
  const Text& text() const { return m_text; }
  size_t backspaces() const { return m_backspaces; }

 private:
  Text m_text;
  size_t m_backspaces = 0;
};

// The fewest BackSpaces that turn the text before into the one after: one
// for each character of the old text from the last boundary before which
// both are the same.
inline size_t fewestBackspaces(const Text& before, const Text& typed) {
  size_t same = 0;
  while (same < before.size() && same < typed.size() && before[same] == typed[same]) ++same;
  const std::vector<int32_t> at = boundaries(before);
  size_t kept = 0;
  while (kept + 1 < at.size() && static_cast<size_t>(at[kept + 1]) <= same) ++kept;
  return at.empty() ? 0 : at.size() - 1 - kept;
}

// One edit as a person makes it: the selection from..to, then typing the
// text over it, or a backspace (the selection, or the character before the
// caret).
struct FieldEdit {
  int64_t from = 0;
  int64_t to = 0;
  Text text;
  bool backspace = false;
};

inline bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The field's text after the edit, as the toolkit's field makes it.
inline Text applyEdit(const Text& field, const FieldEdit& edit) {
  Text result = field;
  const auto from = static_cast<size_t>(edit.from);
  const auto to = static_cast<size_t>(edit.to);
  if (!edit.backspace) return result.replace(from, to - from, edit.text);
  if (from < to) return result.erase(from, to - from);
  if (from == 0) return result;
  const size_t start = from >= 2 && isHigh(field[from - 2]) ? from - 2 : from - 1;
  return result.erase(start, from - start);
}

inline void appendCodePoint(Text& text, char32_t point) {
  if (point < 0x10000) {
    text += static_cast<char16_t>(point);
  } else {
    point -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (point >> 10));
    text += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
  }
}

// next() gives a byte; the edit stays on whole code points of the field.
template <class Next>
FieldEdit randomEdit(const Text& field, Next next) {
  static constexpr char32_t kPool[] = {
      U'a',    U'e',    U' ',    0x00E9, 0x0301,  0x0308,  0x200D,  0xFE0F, 0x1F600, 0x1F603,
      0x1F468, 0x1F469, 0x1F3FB, 0x2764, 0x1F1FA, 0x1F1F8, 0x1F1EC, 0x1100, 0x1161,  0x11A8,
      0xAC00,  U'\r',   U'\n',   0x0001, 0x0915,  0x094D,  0x0903,  0x0600, 0x4E2D,  0x0E33,
  };
  std::vector<int64_t> places;
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i == 0 || i == field.size() || !isHigh(field[i - 1])) places.push_back(static_cast<int64_t>(i));
  }
  FieldEdit edit;
  const uint8_t kind = next() % 4;
  int64_t a = places[next() % places.size()];
  int64_t b = places[next() % places.size()];
  if (a > b) std::swap(a, b);
  edit.from = a;
  edit.to = kind == 0 || kind == 2 ? a : b;
  edit.backspace = kind >= 2;
  if (!edit.backspace) {
    const int count = 1 + next() % 4;
    for (int i = 0; i < count; ++i) {
      if (next() % 8 < 6) {
        appendCodePoint(edit.text, kPool[next() % std::size(kPool)]);
      } else {
        // Any code point but a surrogate and NUL.
        char32_t point = (char32_t(next()) << 16 | char32_t(next()) << 8 | next()) % 0x110000;
        if (point == 0 || (point >= 0xD800 && point <= 0xDFFF)) point = U'x';
        appendCodePoint(edit.text, point);
      }
    }
  }
  return edit;
}

class TypingModel {
 public:
  explicit TypingModel(size_t history) : m_history(history) {}

  const Text& field() const { return m_state.text; }
  Text expectedRemote() const { return Text(m_history - m_state.used, u'h') + visible(m_state); }
  size_t history() const { return m_history; }

  // Whether a remote side can follow the field once it holds the text.
  bool follows(const Text& typed) const {
    const State state = after(typed);
    const Text shown = visible(state);
    std::vector<int32_t> remote = boundaries(u"h" + shown);
    remote.erase(remote.begin());
    for (int32_t& at : remote) --at;
    std::vector<int32_t> field = boundaries(state.sentinel ? u" " + shown : shown);
    if (state.sentinel) {
      field.erase(field.begin());
      for (int32_t& at : field) --at;
    }
    if (shown.empty()) return true;
    return remote == field;
  }
  void edited(const Text& typed) { m_state = after(typed); }

 private:
  struct State {
    Text text = u" ";
    bool sentinel = true;
    size_t used = 0;
  };

  static Text visible(const State& state) { return state.sentinel ? state.text.substr(1) : state.text; }

  State after(const Text& typed) const {
    State state = m_state;
    if (state.sentinel && changesFirstCharacter(state.text, typed)) {
      state.sentinel = false;
      ++state.used;
    }
    state.text = typed;
    if (typed.empty()) {
      state.text = u" ";
      state.sentinel = true;
    }
    return state;
  }
  static bool changesFirstCharacter(const Text& before, const Text& typed) {
    const std::vector<int32_t> at = boundaries(before);
    const size_t first = at.size() >= 2 ? static_cast<size_t>(at[1]) : 0;
    size_t same = 0;
    while (same < before.size() && same < typed.size() && before[same] == typed[same]) ++same;
    return same < first;
  }

  const size_t m_history;
  State m_state;
};

// Plays `steps` edits: make(edit) makes each on the field, whose typing
// reaches `remote`; read() gives the field's text afterwards. The first
// fault found, or an empty string.
template <class Next, class Make, class Read>
std::string playTypingScript(Next next, int steps, RemoteBuffer& remote, Make make, Read read) {
  TypingModel model(static_cast<size_t>(steps) + 1);
  remote.reset(Text(model.history(), u'h'));
  for (int step = 0; step < steps; ++step) {
    const Text before = model.field();
    const FieldEdit edit = randomEdit(before, next);
    const Text typed = applyEdit(before, edit);
    if (!model.follows(typed)) continue;
    const size_t backspacesBefore = remote.backspaces();
    make(edit);
    model.edited(typed);
    const std::string where = "step " + std::to_string(step) + " from " + describe(before) + " to " + describe(typed);
    if (read() != model.field()) return where + ": the field holds " + describe(read());
    const size_t sent = remote.backspaces() - backspacesBefore;
    if (sent != fewestBackspaces(before, typed)) {
      return where + ": " + std::to_string(sent) + " BackSpaces, not " +
             std::to_string(fewestBackspaces(before, typed));
    }
    if (remote.text() != model.expectedRemote()) {
      return where + ": the remote holds " + describe(remote.text()) + " instead of " +
             describe(model.expectedRemote());
    }
  }
  return "";
}

}  // namespace viewer_keys
