#include "app/viewer/CYViewerTopPanel.h"

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"

ZSmartPtr<CYViewerTopPanel> CYViewerTopPanel::create(const ZRect& frame) {
  ZSmartPtr<CYViewerTopPanel> panel(new CYViewerTopPanel(frame));
  panel->reloadKeymap();
  return panel;
}

void CYViewerTopPanel::reloadKeymap() {
  m_items = {CYViewerPanelItem::itemWithImageName(zString("keyboard_1").get(), zString("show_keyb").get()),
             CYViewerPanelItem::itemWithImageName(zString("keyboard_2").get(), zString("show_extkeyb").get())};
  reloadButtons(UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad);
}
