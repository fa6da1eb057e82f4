#include "platform/UIKitSDL/UISDLClipboard.h"

#include <SDL.h>

#include <memory>

#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIPasteboard.h"

UISDLClipboard::UISDLClipboard(UIPasteboard* pasteboard)
    : m_pasteboard(pasteboard), m_seenChangeCount(pasteboard->changeCount()) {}

void UISDLClipboard::desktopChanged() {
  if (!SDL_HasClipboardText()) return;
  const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
  if (!text || !*text) return;
  const ZSmartPtr<ZString> desktop = zString(text.get());
  if (!desktop) return;
  const ZSmartPtr<ZString> current = m_pasteboard->string();
  if (current && current->compare(desktop.get()) == 0) return;
  m_pasteboard->setString(desktop.get());
  m_seenChangeCount = m_pasteboard->changeCount();
}

void UISDLClipboard::pasteboardChanged() {
  const int64_t changeCount = m_pasteboard->changeCount();
  if (changeCount == m_seenChangeCount) return;
  m_seenChangeCount = changeCount;
  const ZSmartPtr<ZString> text = m_pasteboard->string();
  if (!text) return;
  if (SDL_SetClipboardText(zUTF8(text.get()).c_str()) != 0)
    zLog("UISDLClipboard", nullptr, 1, "the desktop's clipboard took no text: %s", SDL_GetError());
}
