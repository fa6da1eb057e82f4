#pragma once
// One place in a panel's row: a key button (an image and a title, either
// may be missing), a plain text label, or a flexible gap. The panel hides
// items whose priority lies above what fits, higher numbers first; 0 goes
// only when nothing fits at all. A button reports its key when pressed; an
// item without a key sends nothing.
//
// A button's images are named after its image name: "iphone_<name>.png" and
// "iphone_<name>_on.png" (the selected state) on a phone, "ipad_<name>.png"
// and "ipad_<name>_on.png" on a tablet.

#include <cstdint>

#include "foundation/ZString.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIObject.h"

class CYViewerPanelButton;

class CYViewerPanelItem final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYViewerPanelItem";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerPanelItem, UIObject>(this, name); }

  static ZSmartPtr<CYViewerPanelItem> itemWithImageName(const ZString* imageName, const ZString* key,
                                                        int64_t priority = 0);
  // A title without a key, at priority 0: with setBang a label.
  static ZSmartPtr<CYViewerPanelItem> itemWithTitle(const ZString* title);
  static ZSmartPtr<CYViewerPanelItem> itemWithTitle(const ZString* title, const ZString* key, int64_t priority);
  static ZSmartPtr<CYViewerPanelItem> itemWithTitle(const ZString* title, const ZString* key, const ZString* imageName,
                                                    int64_t priority);
  static ZSmartPtr<CYViewerPanelItem> itemFlexible(int64_t priority = 0);

  // The image of that name, normal or selected ("_on"), from the tablet's set
  // or the phone's; null without a name or a file.
  static ZSmartPtr<UIImage> properImage(const ZString* name, bool isOn, bool isIPad);
  // From the set of the device's idiom.
  static ZSmartPtr<UIImage> properImage(const ZString* name, bool isOn);

  ZString* title() const { return m_title.get(); }
  ZString* key() const { return m_key.get(); }
  ZString* imageName() const { return m_imageName.get(); }
  bool isFlexible() const { return m_isFlexible; }
  bool isBang() const { return m_isBang; }
  void setBang(bool bang) { m_isBang = bang; }
  // A label: a title shown as plain text.
  bool isLabel() const { return m_title && m_isBang; }
  int64_t priority() const { return m_priority; }

  // The button made for the item, while it lives.
  ZSmartPtr<CYViewerPanelButton> button() const { return m_button.lock(); }
  void setButton(CYViewerPanelButton* button) { m_button = UIWeakPtr<CYViewerPanelButton>(button); }

  ZSmartPtr<UIImage> image(bool isIPad) const { return properImage(m_imageName.get(), false, isIPad); }
  ZSmartPtr<UIImage> selectedImage(bool isIPad) const { return properImage(m_imageName.get(), true, isIPad); }

 private:
  CYViewerPanelItem(const ZString* title, const ZString* key, const ZString* imageName, bool isFlexible,
                    int64_t priority);

  const ZSmartPtr<ZString> m_title;
  const ZSmartPtr<ZString> m_key;
  const ZSmartPtr<ZString> m_imageName;
  UIWeakPtr<CYViewerPanelButton> m_button;
  const bool m_isFlexible;
  bool m_isBang = false;
  const int64_t m_priority;
};
