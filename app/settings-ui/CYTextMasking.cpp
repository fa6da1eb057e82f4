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
  // The range is one of the shown text, which is as long as the real text;
  // one out of step is cut to the real text rather than trusted.
  const int64_t length = m_text->length();
  const int64_t location = std::min(std::max<int64_t>(range.location, 0), length);
  const int64_t count = std::min(std::max<int64_t>(range.length, 0), length - location);
  ZSmartPtr<ZMutableString> text = ZMutableString::createWithString(m_text.get());
  text->replaceCharactersInRange(location, count, replacement ? replacement : zString("").get());
  m_text = text;
  if (replacement && replacement->length() > 0) {
    // What was shown so far turns to bullets now; the new characters, which
    // the host inserts after this answer, stay readable for a while.
    hideText();
    cancelDelayedHide();
    ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(this, &CYTextMasking::hideText).get(),
                                       kRevealSeconds);
  }
  return true;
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
