#include "app/browser/CYScannerCell.h"

#include <algorithm>
#include <cmath>

#include "app/browser/CYStretchedImage.h"
#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYNetScannerView.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {

constexpr double kCounterPadding = 14;
constexpr double kCounterFontSize = 17;

}  // namespace

ZSmartPtr<CYScannerCellCounterView> CYScannerCellCounterView::create(bool) {
  return ZSmartPtr<CYScannerCellCounterView>(new CYScannerCellCounterView());
}

CYScannerCellCounterView::CYScannerCellCounterView() : UIImageView({}), m_counterLabel(UILabel::create()) {
  ZSmartPtr<UIImage> picture = UIImage::imageNamed("background_counter.png");
  const ZSize size = picture ? picture->size() : ZSize{};
  m_minWidth = size.width;
  m_height = size.height;
  m_background =
      CYStretchedImageView::create(picture.get(), {0, std::floor(size.width / 2), 0, std::ceil(size.width / 2)});
  setFrame({0, 0, m_minWidth, m_height});
  m_background->setFrame({0, 0, m_minWidth, m_height});
  m_background->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  addSubview(m_background.get());
  m_counterLabel->setFont(UIFont::boldSystemFontOfSize(kCounterFontSize).get());
  m_counterLabel->setTextColor(UIColor::whiteColor().get());
  m_counterLabel->setBackgroundColor(UIColor::clearColor().get());
  m_counterLabel->sizeToFit();
  addSubview(m_counterLabel.get());
}

void CYScannerCellCounterView::updateCounter(int32_t count) {
  m_counterLabel->setText(ZString::createWithCFormat("%d", count).get());
  m_counterLabel->sizeToFit();
  const double width = std::max(m_counterLabel->frame().width + kCounterPadding, m_minWidth);
  const ZRect frame = this->frame();
  setFrame({frame.x, frame.y, width, m_height});
  m_counterLabel->setCenter({width / 2, m_height / 2});
}

ZSmartPtr<CYScannerCell> CYScannerCell::create(const char* reuseIdentifier) {
  return ZSmartPtr<CYScannerCell>(new CYScannerCell(reuseIdentifier));
}

CYScannerCellCounterView* CYScannerCell::counter() const {
  return zCastBorrowed<CYScannerCellCounterView>(accessoryView());
}

void CYScannerCell::setAccountStatus(const ZString* status) {
  m_accountStatus = status ? status->substringFromIndex(0) : nullptr;
  if (m_scannerKind == kKindCloud) detailTextLabel()->setText(status);
}

void CYScannerCell::setScannerKind(int32_t kind, CYNetScannerView* view) {
  m_scannerKind = kind;
  const uint64_t count = view && view->servers() ? view->servers()->count() : 0;
  const char* icon = nullptr;
  switch (kind) {
    case kKindCloud:
      textLabel()->setText(ZString::localized("Calyra").get());
      detailTextLabel()->setText(m_accountStatus.get());
      icon = "icon_cloud.png";
      break;
    case kKindQuickConnect:
      textLabel()->setText(ZString::localized("Quick Connect").get());
      detailTextLabel()->setText(nullptr);
      icon = "icon_quick_connect.png";
      break;
    case kKindNearby:
      textLabel()->setText(ZString::localized("Nearby Computers").get());
      detailTextLabel()->setText(nullptr);
      icon = "icon_nearby.png";
      break;
    case kKindGroup: {
      ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
      textLabel()->setText(scanner ? scanner->title().get() : nullptr);
      detailTextLabel()->setText(scanner ? scanner->detailText().get() : nullptr);
      const bool all = scanner && scanner->uid() && zUTF8(scanner->uid().get()) == CYServerList::kAllServersUID;
      icon = all ? "icon_allcomputers.png" : "icon_group.png";
      break;
    }
    default: break;
  }
  imageView()->setImage(icon ? UIImage::imageNamed(icon).get() : nullptr);
  if (count < 1) {
    setAccessoryView(nullptr);
  } else {
    const int32_t shown = static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
    if (CYScannerCellCounterView* badge = counter()) {
      badge->updateCounter(shown);
    } else {
      ZSmartPtr<CYScannerCellCounterView> made = CYScannerCellCounterView::create(false);
      made->updateCounter(shown);
      setAccessoryView(made.get());
    }
  }
  setNeedsLayout();
}
