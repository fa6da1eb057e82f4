#include "app/browser/CYProtocolsView.h"

#include <algorithm>
#include <cmath>

#include "app/browser/CYStretchedImage.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIFont.h"

namespace {

// The word's room inside its badge, and the gaps of the row.
constexpr double kBadgePadding = 8;
constexpr double kBadgeTextX = 4;
constexpr double kRowGap = 2;
constexpr double kRowEndRoom = 10;

ZSmartPtr<UIImage> onlineMarker() { return UIImage::imageNamed("online_marker.png"); }

}  // namespace

ZSmartPtr<CYProtocolLabelView> CYProtocolLabelView::create(const ZString* title) {
  return ZSmartPtr<CYProtocolLabelView>(new CYProtocolLabelView(title));
}

CYProtocolLabelView::CYProtocolLabelView(const ZString* title)
    // Stretched from its centre point alone.
    : UIImageView({}), m_text(UILabel::create()) {
  ZSmartPtr<UIImage> picture = UIImage::imageNamed("background_protocols.png");
  const ZSize pictureSize = picture ? picture->size() : ZSize{};
  m_back = CYStretchedImageView::create(picture.get(), {pictureSize.height * 0.5, pictureSize.width * 0.5,
                                                        pictureSize.height * 0.5, pictureSize.width * 0.5});
  m_text->setBackgroundColor(UIColor::clearColor().get());
  m_text->setTextColor(UIColor::whiteColor().get());
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad;
  m_text->setFont(UIFont::systemFontOfSize(pad ? 14 : 12).get());
  m_text->setText(title);
  m_text->sizeToFit();
  const ZRect text = m_text->frame();
  setFrame({0, 0, text.width + kBadgePadding, std::max(pictureSize.height, text.height)});
  addSubview(m_back.get());
  addSubview(m_text.get());
}

ZSize CYProtocolLabelView::size() {
  m_text->sizeToFit();
  const ZRect text = m_text->frame();
  return {text.width + kBadgePadding, text.height};
}

void CYProtocolLabelView::layoutSubviews() {
  const ZRect box = bounds();
  m_back->setFrame({0, 0, box.width, box.height});
  m_text->setFrame({kBadgeTextX, 0, box.width, box.height});
}

ZSmartPtr<CYProtocolsView> CYProtocolsView::create() { return ZSmartPtr<CYProtocolsView>(new CYProtocolsView()); }

CYProtocolsView::CYProtocolsView() : UIView({}) {
  ZSmartPtr<UIImage> marker = onlineMarker();
  setFrame({0, 0, 100, marker ? marker->size().height : 0});
}

void CYProtocolsView::update(ZArray* protocols) {
  m_protocols.reset(protocols);
  rebuild();
}

void CYProtocolsView::setShowOnline(bool show) {
  m_showOnline = show;
  rebuild();
}

void CYProtocolsView::rebuild() {
  for (const ZSmartPtr<UIView>& view : m_views) view->removeFromSuperview();
  m_views.clear();
  if (m_showOnline) m_views.push_back(UIImageView::createWithImage(onlineMarker().get()));
  const uint64_t count = m_protocols ? m_protocols->count() : 0;
  for (uint64_t i = 0; i < count; ++i)
    m_views.push_back(CYProtocolLabelView::create(m_protocols->objectAtIndexAs<ZString>(i).get()));
  for (const ZSmartPtr<UIView>& view : m_views) addSubview(view.get());
  setNeedsLayout();
}

void CYProtocolsView::layoutSubviews() {
  const double width = std::trunc(bounds().width);
  double x = 0;
  for (const ZSmartPtr<UIView>& view : m_views) {
    double viewWidth = std::trunc(view->frame().width);
    if (auto* badge = zCastBorrowed<CYProtocolLabelView>(view.get())) {
      const double natural = std::trunc(badge->size().width);
      const double room = width - x - kRowEndRoom;
      badge->setHidden(room < 0);
      viewWidth = room < 0 ? natural : std::min(room, natural);
    }
    view->setFrame({x, 0, viewWidth, view->frame().height});
    x += viewWidth + kRowGap;
  }
}
