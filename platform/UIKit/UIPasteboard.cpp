#include "platform/UIKit/UIPasteboard.h"

#include <algorithm>
#include <string_view>

#include "foundation/ZArray.h"
#include "foundation/ZString.h"

namespace {

bool isTextType(const ZString* type) {
  const char* name = type ? type->utf8String() : nullptr;
  if (!name) return false;
  const std::string_view text(name);
  return text == UIPasteboard::kTypeUTF8PlainText || text == UIPasteboard::kTypeText;
}

}  // namespace

UIPasteboard* UIPasteboard::generalPasteboard() {
  static UIPasteboard* const board = ZSmartPtr<UIPasteboard>(new UIPasteboard).detach();
  return board;
}

ZSmartPtr<ZString> UIPasteboard::string() const {
  std::lock_guard lock(m_mutex);
  for (const Entry& entry : m_item) {
    if (!isTextType(entry.first.get())) continue;
    if (ZSmartPtr<ZString> text = zCast<ZString>(entry.second)) return text;
  }
  return nullptr;
}

void UIPasteboard::setString(const ZString* text) {
  std::vector<Entry> item;
  // A copy, so a mutable text changed later is not what is pasted.
  if (text) item.emplace_back(ZString::createWithUTF8String(kTypeUTF8PlainText), text->substringFromIndex(0));
  setItem(item);
}

bool UIPasteboard::hasStrings() const { return string() != nullptr; }

ZSmartPtr<ZArray> UIPasteboard::pasteboardTypes() const {
  ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
  std::lock_guard lock(m_mutex);
  for (const Entry& entry : m_item) types->addObject(entry.first);
  return types;
}

ZSmartPtr<ZObject> UIPasteboard::valueForPasteboardType(const ZString* type) const {
  if (!type) return nullptr;
  std::lock_guard lock(m_mutex);
  for (const Entry& entry : m_item) {
    if (entry.first->isEqual(type)) return entry.second;
  }
  return nullptr;
}

void UIPasteboard::setItem(const std::vector<Entry>& entries) {
  std::vector<Entry> item;
  for (const Entry& entry : entries) {
    if (!entry.first || !entry.second) continue;
    ZSmartPtr<ZString> type = entry.first->substringFromIndex(0);
    auto same =
        std::find_if(item.begin(), item.end(), [&](const Entry& kept) { return kept.first->isEqual(type.get()); });
    if (same != item.end()) {
      same->second = entry.second;
    } else {
      item.emplace_back(type, entry.second);
    }
  }
  std::lock_guard lock(m_mutex);
  m_item = std::move(item);
  ++m_changeCount;
}

int64_t UIPasteboard::changeCount() const {
  std::lock_guard lock(m_mutex);
  return m_changeCount;
}
