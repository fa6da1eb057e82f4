#include "app/settings-ui/CYRefreshView.h"

#include <numbers>

#include "app/settings-ui/CYAppearance.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIScreen.h"

namespace {

const char* hintOf(int32_t state) {
  switch (state) {
    case CYRefreshView::kPulledWhileIdle: return "Release to refresh...";
    case CYRefreshView::kPulledWhileRefreshing: return "Release to stop...";
    case CYRefreshView::kIdle: return "Pull down to refresh...";
    case CYRefreshView::kRefreshing: return "Pull down to stop...";
    default: return nullptr;
  }
}

// The arrow turned or not, animated over the arrow's turn, or at once.
void turnArrow(CALayer* arrow, bool turned, bool animated) {
  CATransaction::begin();
  if (animated) {
    CATransaction::setAnimationDuration(CYRefreshView::kArrowTurnDuration);
  } else {
    CATransaction::setDisableActions(true);
  }
  arrow->setTransform(turned ? CATransform3DMakeRotation(std::numbers::pi, 0, 0, 1) : kCATransform3DIdentity);
  CATransaction::commit();
}

void setArrowHidden(CALayer* arrow, bool hidden) {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  arrow->setHidden(hidden);
  CATransaction::commit();
}

}  // namespace

ZSmartPtr<CYRefreshView> CYRefreshView::create(const ZRect& frame) {
  ZSmartPtr<CYRefreshView> view(new CYRefreshView(frame));
  view->setState(kPulledWhileIdle);
  return view;
}

CYRefreshView::CYRefreshView(const ZRect& frame)
    : UIView(frame),
      m_activity(UIActivityIndicatorView::create(UIActivityIndicatorViewStyle::kWhite)),
      m_text(UILabel::create()),
      m_arrowImage(CALayer::create()) {
  setAutoresizingMask(kUIViewAutoresizingFlexibleWidth);
  m_activity->setColor(UIColor::create(0, 122.0 / 255, 1, 1).get());
  m_text->setBackgroundColor(UIColor::clearColor().get());
  m_text->setFont(UIFont::systemFontOfSize(13).get());
  m_text->setTextAlignment(UITextAlignment::kCenter);
  m_text->sizeToFit();
  m_text->setTextColor(UIColor::colorWithWhite(100.0 / 255, 1).get());
  addSubview(m_activity.get());
  addSubview(m_text.get());
  if (CYAppearance::hasSystemColors() && CYAppearance::isDarkMode()) {
    setBackgroundColor(UIColor::blackColor().get());
    m_text->setTextColor(UIColor::create(91.0 / 255, 98.0 / 255, 105.0 / 255, 1).get());
  } else {
    setBackgroundColor(UIColor::create(231.0 / 255, 239.0 / 255, 243.0 / 255, 1).get());
  }
  m_arrowImage->setFrame({25, frame.height - 65, 30, 55});
  m_arrowImage->setContentsGravity(CALayerContentsGravity::kResizeAspect);
  m_arrowImage->setContents(UIImage::imageNamed("refreshBlueArrow.png").get());
  m_arrowImage->setContentsScale(UIScreen::mainScreen()->scale());
  addSublayer(m_arrowImage.get());
}

void CYRefreshView::layoutSubviews() {
  const double h = frame().height;
  const ZSmartPtr<UIScrollView> scrollView = m_scrollView.lock();
  m_activity->setFrame({20, h - 35, 20, 20});
  m_text->setFrame({0, h - 35, scrollView ? scrollView->frame().width : frame().width, 20});
}

void CYRefreshView::didMoveToSuperview() {
  UIView* superview = this->superview();
  auto* scrollView = superview ? static_cast<UIScrollView*>(superview->castTo(UIScrollView::kClassName)) : nullptr;
  m_scrollView = UIWeakPtr<UIScrollView>(scrollView);
  m_defaultInsets = scrollView ? scrollView->contentInset() : UIEdgeInsets{};
}

void CYRefreshView::setState(int32_t state) {
  const char* hint = hintOf(state);
  if (hint) m_text->setText(ZString::localized(hint).get());
  switch (state) {
    case kPulledWhileIdle:
    case kPulledWhileRefreshing: turnArrow(m_arrowImage.get(), true, true); break;
    case kIdle:
      if (m_state == kPulledWhileIdle) turnArrow(m_arrowImage.get(), false, true);
      m_activity->stopAnimating();
      setArrowHidden(m_arrowImage.get(), false);
      turnArrow(m_arrowImage.get(), false, false);
      break;
    case kRefreshing:
      m_activity->startAnimating();
      setArrowHidden(m_arrowImage.get(), true);
      break;
    default: break;
  }
  m_state = state;
}

bool CYRefreshView::isPulledFarEnough() const {
  const ZSmartPtr<UIScrollView> scrollView = m_scrollView.lock();
  const double y = scrollView ? scrollView->contentOffset().y : 0;
  return y < static_cast<double>(-m_dragMargin) - m_defaultInsets.top;
}

void CYRefreshView::scrollViewDidScroll() {
  const ZSmartPtr<UIScrollView> scrollView = m_scrollView.lock();
  if (!scrollView || !scrollView->isDragging()) return;
  if (isPulledFarEnough()) {
    if (m_state == kIdle)
      setState(kPulledWhileIdle);
    else if (m_state == kRefreshing)
      setState(kPulledWhileRefreshing);
  } else {
    if (m_state == kPulledWhileIdle)
      setState(kIdle);
    else if (m_state == kPulledWhileRefreshing)
      setState(kRefreshing);
  }
}

void CYRefreshView::scrollViewDidEndDraging() {
  if (!isPulledFarEnough()) return;
  const ZSmartPtr<CYRefreshView> held(this);
  if (m_state == kPulledWhileIdle) {
    setState(kRefreshing);
    if (ZSmartPtr<MCYRefreshViewDelegate> delegate = m_delegate.lock()) delegate->refreshViewDidRequestUpdate(this);
  } else if (m_state == kPulledWhileRefreshing) {
    setState(kIdle);
    if (ZSmartPtr<MCYRefreshViewDelegate> delegate = m_delegate.lock()) delegate->refreshViewDidCancelUpdate(this);
  }
}

void CYRefreshView::setLoading(bool) { setState(kRefreshing); }

void CYRefreshView::startUpdating(bool) {
  if (m_state != kRefreshing) setLoading(true);
}

void CYRefreshView::stopUpdating(bool) { setState(kIdle); }

void CYRefreshView::didReqUpdate() {
  if (ZSmartPtr<MCYRefreshViewDelegate> delegate = m_delegate.lock()) delegate->refreshViewDidRequestUpdate(this);
}

void CYRefreshView::cancelClicked(UIObject*) {
  const ZSmartPtr<CYRefreshView> held(this);
  stopUpdating(true);
  if (ZSmartPtr<MCYRefreshViewDelegate> delegate = m_delegate.lock()) delegate->refreshViewDidCancelUpdate(this);
}
