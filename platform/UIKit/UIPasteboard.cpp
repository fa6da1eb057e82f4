#include "platform/UIKit/UIPasteboard.h"

#include "foundation/ZString.h"

UIPasteboard* UIPasteboard::generalPasteboard() {
  static UIPasteboard* const board = ZSmartPtr<UIPasteboard>(new UIPasteboard).detach();
  return board;
}

ZSmartPtr<ZString> UIPasteboard::string() const {
  std::lock_guard lock(m_mutex);
  return m_string;
}

void UIPasteboard::setString(const ZString* text) {
  // A copy, so a mutable text changed later is not what is pasted.
  ZSmartPtr<ZString> copy = text ? text->substringFromIndex(0) : nullptr;
  std::lock_guard lock(m_mutex);
  m_string = std::move(copy);
  ++m_changeCount;
}

bool UIPasteboard::hasStrings() const {
  std::lock_guard lock(m_mutex);
  return m_string != nullptr;
}

int64_t UIPasteboard::changeCount() const {
  std::lock_guard lock(m_mutex);
  return m_changeCount;
}
