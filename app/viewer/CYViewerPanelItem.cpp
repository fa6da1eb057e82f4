#include "app/viewer/CYViewerPanelItem.h"

#include "app/viewer/CYViewerPanelButton.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"

namespace {

ZSmartPtr<ZString> copyOf(const ZString* text) { return text ? zCopyAs<ZString>(text) : nullptr; }

}  // namespace

CYViewerPanelItem::CYViewerPanelItem(const ZString* title, const ZString* key, const ZString* imageName,
                                     bool isFlexible, int64_t priority)
    : m_title(copyOf(title)),
      m_key(copyOf(key)),
      m_imageName(copyOf(imageName)),
      m_isFlexible(isFlexible),
      m_priority(priority) {}

ZSmartPtr<CYViewerPanelItem> CYViewerPanelItem::itemWithImageName(const ZString* imageName, const ZString* key,
                                                                  int64_t priority) {
  return ZSmartPtr<CYViewerPanelItem>(new CYViewerPanelItem(nullptr, key, imageName, false, priority));
}

ZSmartPtr<CYViewerPanelItem> CYViewerPanelItem::itemWithTitle(const ZString* title) {
  return itemWithTitle(title, nullptr, nullptr, 0);
}

ZSmartPtr<CYViewerPanelItem> CYViewerPanelItem::itemWithTitle(const ZString* title, const ZString* key,
                                                              int64_t priority) {
  return itemWithTitle(title, key, nullptr, priority);
}

ZSmartPtr<CYViewerPanelItem> CYViewerPanelItem::itemWithTitle(const ZString* title, const ZString* key,
                                                              const ZString* imageName, int64_t priority) {
  return ZSmartPtr<CYViewerPanelItem>(new CYViewerPanelItem(title, key, imageName, false, priority));
}

ZSmartPtr<CYViewerPanelItem> CYViewerPanelItem::itemFlexible(int64_t priority) {
  return ZSmartPtr<CYViewerPanelItem>(new CYViewerPanelItem(nullptr, nullptr, nullptr, true, priority));
}

ZSmartPtr<UIImage> CYViewerPanelItem::properImage(const ZString* name, bool isOn, bool isIPad) {
  if (!name) return nullptr;
  const ZSmartPtr<ZString> file =
      ZString::createWithCFormat("%s_%Z%s.png", isIPad ? "ipad" : "iphone", name, isOn ? "_on" : "");
  return UIImage::imageNamed(zUTF8(file.get()).c_str());
}

ZSmartPtr<UIImage> CYViewerPanelItem::properImage(const ZString* name, bool isOn) {
  return properImage(name, isOn, UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad);
}
