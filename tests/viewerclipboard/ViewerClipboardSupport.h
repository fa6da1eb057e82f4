#pragma once
// What the viewer's clipboard tests share: the general pasteboard written
// and read as (type, value) pairs, a value shown as text ("s:" a string,
// "d:" data), and the viewer's tooltip as a person sees it.

#include <string>
#include <utility>
#include <vector>

#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLTextLabel.h"
#include "platform/UIKit/UIPasteboard.h"

namespace viewerclipboard_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline ZSmartPtr<ZData> dataOf(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }

// "s:text" for a string, "d:bytes" for data, "?" for anything else.
inline std::string describe(ZObject* value) {
  if (auto* text = zCastBorrowed<ZString>(value)) return "s:" + zUTF8(text);
  if (auto* data = zCastBorrowed<ZData>(value)) {
    return "d:" + std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
  }
  return "?";
}

// The pasteboard's one item becomes these values: "s:" and "d:" as above.
inline void setPasteboard(const Pairs& entries) {
  std::vector<UIPasteboard::Entry> item;
  for (const auto& [type, value] : entries) {
    ZSmartPtr<ZObject> object;
    if (value.rfind("s:", 0) == 0) object = zString(value.substr(2));
    if (value.rfind("d:", 0) == 0) object = dataOf(value.substr(2));
    item.emplace_back(zString(type), object);
  }
  UIPasteboard::generalPasteboard()->setItem(item);
}

inline Pairs pasteboardContents() {
  Pairs contents;
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  const ZSmartPtr<ZArray> types = board->pasteboardTypes();
  for (uint64_t i = 0; i < types->count(); ++i) {
    const ZSmartPtr<ZString> type = types->objectAtIndexAs<ZString>(i);
    contents.emplace_back(zUTF8(type.get()), describe(board->valueForPasteboardType(type.get()).get()));
  }
  return contents;
}

inline std::string tooltipText(CYViewer* viewer) {
  CYGLNotifier* notifier = viewer->rendererView()->renderer()->tooltip();
  const ZString* text = notifier ? notifier->textLabel()->text() : nullptr;
  return text ? zUTF8(text) : "";
}

inline bool tooltipShown(CYViewer* viewer) {
  CYGLNotifier* notifier = viewer->rendererView()->renderer()->tooltip();
  return notifier && notifier->visibleCommitted();
}

}  // namespace viewerclipboard_test
