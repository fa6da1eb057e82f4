#include "app/settings-ui/CYTextMasking.h"

#include <algorithm>
#include <string>

#include "foundation/ZObjectExecutor.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"

CYTextMasking::CYTextMasking(CYTextMaskingHost* host) : m_host(host), m_text(zString("")) {}

ZSmartPtr<CYTextMasking> CYTextMasking::create(CYTextMaskingHost* host) {
  return ZSmartPtr<CYTextMasking>(new CYTextMasking(host));
}

void CYTextMasking::detach() {
  cancelDelayedHide();
  m_host = nullptr;
}

void CYTextMasking::setSecure(bool secure) {
  m_isSecure = secure;
  if (m_host) m_host->maskingSetClearsOnBeginEditing(secure);
  cancelDelayedHide();
}

void CYTextMasking::setText(const ZString* text) {
  m_text = text ? zCopyAs<ZString>(text) : zString("");
  if (m_host) m_host->maskingShowText(m_text.get());
  hideText();
}

void CYTextMasking::clear() { m_text = zString(""); }

void CYTextMasking::setEditing(bool editing) {
  m_isEditing = editing;
  updateHiding();
}

bool CYTextMasking::changeCharacters(ZRange range, const ZString* replacement) {
  if (!m_isSecure || !m_isHiding) return true;
  ZSmartPtr<ZString> inserted = replacement ? zCopyAs<ZString>(replacement) : zString("");
  const ZRange whole = wholeCharacters(range);
  ZSmartPtr<ZMutableString> text = ZMutableString::createWithString(m_text.get());
  text->replaceCharactersInRange(whole.location, whole.length, inserted.get());
  m_text = text;
  // What was shown so far turns to bullets now; the new characters stay
  // readable for a while.
  if (inserted->length() > 0) {
    hideText();
    scheduleHide();
  }
  if (whole == range || !m_host) return true;
  ZSmartPtr<ZMutableString> shown = ZMutableString::createWithString(m_host->maskingShownText().get());
  const int64_t location = std::min(whole.location, shown->length());
  shown->replaceCharactersInRange(location, std::min(whole.length, shown->length() - location), inserted.get());
  m_host->maskingShowText(shown.get());
  m_host->maskingSetSelection({location + inserted->length(), 0});
  m_host->maskingEditApplied();
  return false;
}

ZRange CYTextMasking::wholeCharacters(ZRange range) const {
  const int64_t length = m_text->length();
  auto isLowHalf = [&](int64_t index) {
    return index > 0 && index < length && (m_text->characterAtIndex(index) & 0xFC00) == 0xDC00 &&
           (m_text->characterAtIndex(index - 1) & 0xFC00) == 0xD800;
  };
  // A range out of step with the real text is cut to it rather than trusted.
  int64_t start = std::min(std::max<int64_t>(range.location, 0), length);
  int64_t end = std::min(start + std::max<int64_t>(range.length, 0), length);
  // An insertion inside a pair goes before it; a range grows to cover both
  // halves of the pairs at its ends.
  if (start == end && isLowHalf(start)) return {start - 1, 0};
  if (isLowHalf(start)) --start;
  if (isLowHalf(end)) ++end;
  return {start, end - start};
}

void CYTextMasking::scheduleHide() {
  cancelDelayedHide();
  ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(this, &CYTextMasking::hideText).get(),
                                     kRevealSeconds);
}

void CYTextMasking::textChanged() {
  if (!m_isSecure || m_isHiding || !m_host) return;
  // While composing the field shows the real text, so it is the real text.
  m_text = zCopyAs<ZString>(m_host->maskingShownText().get());
  if (!m_text) m_text = zString("");
}

void CYTextMasking::inputModeChanged() { updateHiding(); }

bool CYTextMasking::isComposingLanguage(const ZString* language) {
  return zIsText(language, "ja-JP") || zIsText(language, "zh-Hans") || zIsText(language, "zh-Hant");
}

ZSmartPtr<ZString> CYTextMasking::bullets(int64_t length) {
  const std::u16string units(static_cast<size_t>(std::max<int64_t>(length, 0)), kBullet);
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendCharacters(units.data(), static_cast<int64_t>(units.size()));
  return text;
}

void CYTextMasking::showKeepingSelection(const ZString* text) {
  const ZRange selection = m_host->maskingSelection();
  m_host->maskingShowText(text);
  m_host->maskingSetSelection(selection);
}

void CYTextMasking::hideText() {
  if (!m_isSecure || !m_isHiding || !m_host) return;
  ZSmartPtr<ZString> shown = m_host->maskingShownText();
  showKeepingSelection(bullets(shown ? shown->length() : 0).get());
}

void CYTextMasking::showText() {
  if (!m_isSecure || m_isHiding || !m_host) return;
  showKeepingSelection(m_text.get());
}

void CYTextMasking::updateHiding() {
  if (!m_isEditing) {
    m_isHiding = true;
    hideText();
    return;
  }
  const bool composing = m_host && isComposingLanguage(m_host->maskingInputLanguage().get());
  if (m_isHiding && composing) {
    m_isHiding = false;
    showText();
    return;
  }
  m_isHiding = !composing;
  hideText();
}

void CYTextMasking::cancelDelayedHide() {
  if (ZRunLoop* loop = ZRunLoop::mainLoop()) loop->cancelPerforms(this);
}

ZSmartPtr<ZString> cyTogglePlaceholder(const ZString* placeholder) {
  if (!placeholder || placeholder->length() == 0) return placeholder ? zCopyAs<ZString>(placeholder) : nullptr;
  if (placeholder->characterAtIndex(0) == u' ') return placeholder->substringFromIndex(1);
  return zString(" ")->stringByAppendingString(placeholder);
}
