#include "app/settings-ui/CYSettingsImageController.h"

#include "app/settings-ui/CYImages.h"
#include "app/settings-ui/CYTiledImageView.h"
#include "graphics2d/ZColor.h"
#include "platform/UIKit/UIDevice.h"

ZSmartPtr<CYSettingsImageController> CYSettingsImageController::create(const ZArray* images, int64_t selected) {
  ZSmartPtr<CYSettingsImageController> controller(new CYSettingsImageController(images, selected));
  controller->setTitle(ZString::localized("Background").get());
  UINavigationItem* item = controller->navigationItem();
  item->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
                                 kUIBarButtonSystemItemCancel,
                                 UITargetAction::make(controller.get(), &CYSettingsImageController::back, "back:"))
                                 .get());
  item->setRightBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemDone, UITargetAction::make(controller.get(), &CYSettingsImageController::done, "done:"))
          .get());
  controller->setHidesBottomBarWhenPushed(UIDevice::currentDevice()->userInterfaceIdiom() != kUIUserInterfaceIdiomPad);
  return controller;
}

CYSettingsImageController::CYSettingsImageController(const ZArray* images, int64_t selected)
    : m_images(images ? ZArray::createWithArray(images) : ZArray::create()), m_defaultIdx(selected) {}

ZSmartPtr<UIView> CYSettingsImageController::generatePreview(const ZObject* choice) {
  ZSmartPtr<CYTiledImageView> preview = CYTiledImageView::create(kPreviewFrame);
  auto* object = const_cast<ZObject*>(choice);
  if (ZString* name = zCastBorrowed<ZString>(object)) {
    preview->setImage(CYImages::cyImageNamed(name).get());
  } else if (ZColor* color = zCastBorrowed<ZColor>(object)) {
    preview->setBackgroundColor(
        UIColor::create(color->red() / 255.0, color->green() / 255.0, color->blue() / 255.0, color->alpha() / 255.0)
            .get());
  }
  return preview;
}

void CYSettingsImageController::loadView() {
  std::vector<ZSmartPtr<UIView>> pages;
  ZArrayIterator choices(m_images.get());
  while (ZSmartPtr<ZObject> choice = choices.next()) pages.push_back(generatePreview(choice.get()));
  setView(CYImageControllerView::create(kPreviewFrame, std::move(pages), m_defaultIdx).get());
}

CYImageControllerView* CYSettingsImageController::pagerView() const {
  UIView* view = viewIfLoaded();
  return view ? static_cast<CYImageControllerView*>(view->castTo(CYImageControllerView::kClassName)) : nullptr;
}

void CYSettingsImageController::back(UIBarButtonItem*) {
  if (ZSmartPtr<MCYSettingsImageControllerDelegate> delegate = m_delegate.lock())
    delegate->imageControllerDidCancel(this);
}

void CYSettingsImageController::done(UIBarButtonItem*) {
  CYImageControllerView* pager = pagerView();
  const int32_t page = pager ? pager->currentPage() : static_cast<int32_t>(m_defaultIdx);
  if (ZSmartPtr<MCYSettingsImageControllerDelegate> delegate = m_delegate.lock())
    delegate->imageControllerSelectedImage(this, page);
}
