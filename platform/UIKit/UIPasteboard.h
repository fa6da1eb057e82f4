#pragma once
// The general pasteboard as text fields use it: one text, kept in memory by
// the process (the window host mirrors it to the desktop's clipboard).

#include <cstdint>
#include <mutex>

#include "platform/UIKit/UIObject.h"

class ZString;

class UIPasteboard final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPasteboard";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPasteboard, UIObject>(this, name); }

  static UIPasteboard* generalPasteboard();

  // Null when it holds no text.
  ZSmartPtr<ZString> string() const;
  void setString(const ZString* text);
  bool hasStrings() const;
  // Counts every change of its content.
  int64_t changeCount() const;

 private:
  UIPasteboard() = default;

  mutable std::mutex m_mutex;
  ZSmartPtr<ZString> m_string;
  int64_t m_changeCount = 0;
};
