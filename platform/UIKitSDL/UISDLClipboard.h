#pragma once
// Keeps the general pasteboard's text and the desktop's clipboard alike,
// both ways: what the desktop copies becomes the pasteboard's text, what the
// application puts on the pasteboard goes to the desktop. Each side's own
// change is not sent back to it. Text only: the desktop's other kinds of
// content stay with the desktop.
//
// Main thread only, with SDL's video subsystem open.

#include <cstdint>

class UIPasteboard;

class UISDLClipboard {
 public:
  explicit UISDLClipboard(UIPasteboard* pasteboard);

  // The desktop's clipboard may have changed (SDL's clipboard event, or a
  // window came to the front): its text, when it has any and it differs,
  // becomes the pasteboard's.
  void desktopChanged();
  // The pasteboard may have changed: its text, when it changed since this
  // last looked, goes to the desktop's clipboard.
  void pasteboardChanged();

 private:
  UIPasteboard* const m_pasteboard;
  // The pasteboard's change count this has already handled.
  int64_t m_seenChangeCount;
};
