#pragma once
// The pull-to-refresh strip above a scroll view's content: an arrow and a
// hint while the user pulls the content down, a request to refresh when the
// user lets go far enough down, a spinner while the refresh runs, and a
// cancel when the user pulls again and lets go while it runs.
//
// The owner adds it to the scroll view just above the content, makes itself
// its delegate, forwards the scroll view's did-scroll and did-end-dragging,
// and says when a refresh starts and ends (beginRefreshing, endRefreshing),
// whoever started it. Far enough is strictly beyond the drag margin above
// the content inset the scroll view had when this view was added to it.
// Main thread only.

#include <cstdint>

#include "platform/UIKit/CALayer.h"
#include "platform/UIKit/UIActivityIndicatorView.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIScrollView.h"

class CYRefreshView;

class MCYRefreshViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRefreshViewDelegate";
  using InterfaceParent = MObject;

  virtual void refreshViewDidRequestUpdate(CYRefreshView* view) = 0;
  virtual void refreshViewDidCancelUpdate(CYRefreshView* view) = 0;
};

class CYRefreshView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYRefreshView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYRefreshView, UIView>(this, name); }

  enum State : int32_t {
    kPulledWhileIdle = 0,
    kPulledWhileRefreshing = 1,
    kIdle = 2,
    kRefreshing = 3,
  };
  static constexpr int64_t kDefaultDragMargin = 100;
  // How long the arrow takes to turn.
  static constexpr double kArrowTurnDuration = 0.18;

  static ZSmartPtr<CYRefreshView> create(const ZRect& frame);

  ZSmartPtr<MCYRefreshViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYRefreshViewDelegate* delegate) { m_delegate = UIWeakPtr<MCYRefreshViewDelegate>(delegate); }
  int64_t dragMargin() const { return m_dragMargin; }
  void setDragMargin(int64_t margin) { m_dragMargin = margin; }

  int32_t state() const { return m_state; }
  // Shows the state and keeps it; another value is kept without showing.
  void setState(int32_t state);

  // What the owner forwards from its scroll view.
  void scrollViewDidScroll();
  void scrollViewDidEndDraging();

  // The owner's word that a refresh runs or ended.
  void setLoading(bool);
  void startUpdating(bool);
  void beginRefreshing() { startUpdating(true); }
  void stopUpdating(bool);
  void endRefreshing() { stopUpdating(true); }
  bool isUpdating() const { return m_state == kRefreshing; }
  bool refreshing() const { return isUpdating(); }
  // Asks the delegate for a refresh, or tells it a refresh was cancelled.
  void didReqUpdate();
  void cancelClicked(UIObject* sender);

  UILabel* label() const { return m_text.get(); }
  UIActivityIndicatorView* spinner() const { return m_activity.get(); }
  CALayer* arrow() const { return m_arrowImage.get(); }

  void layoutSubviews() override;
  void didMoveToSuperview() override;

 private:
  explicit CYRefreshView(const ZRect& frame);
  // Whether the content is pulled strictly beyond the threshold.
  bool isPulledFarEnough() const;

  const ZSmartPtr<UIActivityIndicatorView> m_activity;
  const ZSmartPtr<UILabel> m_text;
  // The scroll view this view is in; weak, as the scroll view holds this
  // view while it is in it.
  UIWeakPtr<UIScrollView> m_scrollView;
  UIEdgeInsets m_defaultInsets;
  int32_t m_state = kPulledWhileIdle;
  const ZSmartPtr<CALayer> m_arrowImage;
  UIWeakPtr<MCYRefreshViewDelegate> m_delegate;
  int64_t m_dragMargin = kDefaultDragMargin;
};
