#pragma once
// The general pasteboard, kept in memory by the process (the window host
// mirrors its text to the desktop's clipboard). It holds one item: values
// under type names in the order they were put there, as "public.text" and
// "public.utf8-plain-text" for text. Text fields use its text.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/UIKit/UIObject.h"

class ZArray;
class ZString;

class UIPasteboard final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPasteboard";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPasteboard, UIObject>(this, name); }

  static constexpr char kTypeUTF8PlainText[] = "public.utf8-plain-text";
  static constexpr char kTypeText[] = "public.text";

  // A value under its type name.
  using Entry = std::pair<ZSmartPtr<ZString>, ZSmartPtr<ZObject>>;

  static UIPasteboard* generalPasteboard();

  // The first value that is a text under a text type; null when there is none.
  ZSmartPtr<ZString> string() const;
  // The item becomes the text alone, as plain UTF-8 text; null empties it.
  void setString(const ZString* text);
  bool hasStrings() const;
  // The item's type names, in order; empty when it holds nothing.
  ZSmartPtr<ZArray> pasteboardTypes() const;
  // The value under the type, or null.
  ZSmartPtr<ZObject> valueForPasteboardType(const ZString* type) const;
  // The item becomes these values under their types, in order; a type given
  // again replaces its value in place. Entries without a type or value are
  // left out.
  void setItem(const std::vector<Entry>& entries);
  // Counts every change of its content.
  int64_t changeCount() const;

 private:
  UIPasteboard() = default;

  mutable std::mutex m_mutex;
  std::vector<Entry> m_item;
  int64_t m_changeCount = 0;
};
