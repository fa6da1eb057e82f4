#include "app/settings-ui/CYImages.h"

#include "app/settings-ui/CYImageLookup.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIScreen.h"

ZSmartPtr<UIImage> CYImages::cyImageNamed(const ZString* name) {
  if (!name) return nullptr;
  const CYImageDevice device{UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad,
                             UIScreen::mainScreen()->scale()};
  ZSmartPtr<ZString> file = cyImageNameToLoad(
      name, device, [](const ZString* candidate) { return UIImage::resourceExists(zUTF8(candidate).c_str()); });
  return UIImage::imageNamed(zUTF8(file.get()).c_str());
}

ZSmartPtr<UIImage> CYImages::imageWithColor(UIColor* color, ZSize size) {
  return UIGraphicsImageRenderer(size, 1).filledImage(color);
}
