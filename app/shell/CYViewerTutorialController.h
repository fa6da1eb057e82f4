#pragma once
// The tutorial over the viewer on a first session: closing it says whether
// to show it again.

#include "app/viewer/MCYSessionScreenOwner.h"
#include "platform/UIKit/UIViewController.h"

class CYViewerTutorialController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYViewerTutorialController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYViewerTutorialController, UIViewController>(this, name);
  }

  static ZSmartPtr<CYViewerTutorialController> create() {
    return ZSmartPtr<CYViewerTutorialController>(new CYViewerTutorialController());
  }
  void setDelegate(MCYSessionScreenOwner* delegate) { m_delegate = delegate; }
  // The user closes it, with or without "don't show again".
  void close(bool dontShowAgain);

 private:
  CYViewerTutorialController() = default;
  UIWeakPtr<MCYSessionScreenOwner> m_delegate;
};
