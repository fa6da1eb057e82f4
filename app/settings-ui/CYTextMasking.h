#pragma once
// How a password field masks its text itself instead of the platform's
// secure entry: the real text is kept apart from what is shown, a newly
// typed character stays readable for two seconds (or until the next one is
// typed) before it turns into a bullet, and masking stops while the keyboard
// composes (Japanese or Chinese input), since composing needs to see the
// text. Outside masked mode nothing here touches the field.
//
// The engine keeps the state; the field it serves (the host) holds the shown
// text and the selection and applies each edit after the engine has seen it,
// as the platform does after its delegate allowed a change. The delayed
// masking runs on the main loop's clock, so tests move it with a manual clock.
// Main thread only.

#include "foundation/ZObject.h"
#include "foundation/ZRange.h"
#include "foundation/ZString.h"

// The field whose text is masked.
class CYTextMaskingHost {
 public:
  virtual ZSmartPtr<ZString> maskingShownText() = 0;
  virtual void maskingShowText(const ZString* text) = 0;
  // In UTF-16 units of the shown text.
  virtual ZRange maskingSelection() = 0;
  virtual void maskingSetSelection(ZRange selection) = 0;
  // The primary language of the current keyboard ("en-US", "ja-JP"), or null.
  virtual ZSmartPtr<ZString> maskingInputLanguage() = 0;
  // The platform clears the field when editing begins.
  virtual void maskingSetClearsOnBeginEditing(bool clears) = 0;
  // The engine applied an edit itself (and refused the platform's): the
  // field tells its owners as it does after an edit of its own.
  virtual void maskingEditApplied() = 0;

 protected:
  ~CYTextMaskingHost() = default;
};

class CYTextMasking : public ZObject {
 public:
  static constexpr char kClassName[] = "CYTextMasking";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTextMasking, ZObject>(this, name); }

  // How long a typed character stays readable.
  static constexpr double kRevealSeconds = 2.0;
  // U+25CF, one per UTF-16 unit of the shown text.
  static constexpr char16_t kBullet = u'\u25CF';

  // The host is borrowed; it calls detach before it goes.
  static ZSmartPtr<CYTextMasking> create(CYTextMaskingHost* host);
  // The host is going: a pending masking is dropped and nothing reaches it.
  void detach();

  bool isSecure() const { return m_isSecure; }
  // Also makes the platform clear the field when editing begins, and drops
  // a pending masking; the shown text stays as it is.
  void setSecure(bool secure);
  // The real text; in masked mode the only text worth reading.
  ZSmartPtr<ZString> text() const { return m_text; }
  // Shows the text, masked at once when masking is active.
  void setText(const ZString* text);
  // The clear button, or the platform's clearing when editing begins.
  void clear();
  bool isEditing() const { return m_isEditing; }
  bool isHiding() const { return m_isHiding; }
  // Editing began or ended; masking follows the keyboard while editing.
  void setEditing(bool editing);
  // The platform asks whether to replace the range of the shown text, and
  // applies the edit itself on a yes. Bullets stand one for each UTF-16
  // unit, so a range the platform keeps to whole bullets may cut a
  // character of the real text in two (one half of a surrogate pair): the
  // engine then widens it to whole characters, applies the edit to both
  // texts itself and answers no.
  bool changeCharacters(ZRange range, const ZString* replacement);
  // The shown text changed (the host's editing-changed event).
  void textChanged();
  // The keyboard's input mode changed.
  void inputModeChanged();

  // Whether the primary language composes its text (and so must see it).
  static bool isComposingLanguage(const ZString* language);
  // The text as bullets, one per UTF-16 unit.
  static ZSmartPtr<ZString> bullets(int64_t length);

 private:
  explicit CYTextMasking(CYTextMaskingHost* host);

  void hideText();
  void showText();
  void updateHiding();
  void cancelDelayedHide();
  void scheduleHide();
  // The range grown to whole characters of the real text.
  ZRange wholeCharacters(ZRange range) const;
  // Shows the text, keeping the selection where it was.
  void showKeepingSelection(const ZString* text);

  CYTextMaskingHost* m_host;
  bool m_isSecure = false;
  bool m_isEditing = false;
  bool m_isHiding = true;
  ZSmartPtr<ZString> m_text;
};

// The placeholder trick of the password fields, which alternate their
// placeholder between its text and the text with one leading blank: a
// leading blank is taken off, or one is put in front. Null or empty stays.
ZSmartPtr<ZString> cyTogglePlaceholder(const ZString* placeholder);
