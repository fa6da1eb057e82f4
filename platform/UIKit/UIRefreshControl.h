#pragma once
// The pull-to-refresh control of a table: a person's pull past the top
// starts it refreshing and sends its value-changed actions; code starts and
// ends it without sending anything. The table holds it (setRefreshControl).

#include "platform/UIKit/UIControl.h"

class UIRefreshControl final : public UIControl {
 public:
  static constexpr char kClassName[] = "UIRefreshControl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIRefreshControl, UIControl>(this, name); }

  static ZSmartPtr<UIRefreshControl> create() { return ZSmartPtr<UIRefreshControl>(new UIRefreshControl); }

  bool isRefreshing() const { return m_refreshing; }
  void beginRefreshing() { m_refreshing = true; }
  void endRefreshing() { m_refreshing = false; }

  // What the host does for a pull released past the threshold: nothing
  // while already refreshing (the spinner is running), else it refreshes
  // and the actions run. Whether they ran.
  bool pull();

 private:
  UIRefreshControl() : UIControl({}) {}

  bool m_refreshing = false;
};
