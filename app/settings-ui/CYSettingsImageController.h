#pragma once
// The screen on which the user picks a background: every choice (the name
// of one of the application's pictures, or a colour) as a full-size preview
// in a pager. Done reports the page on screen, Cancel the cancellation; the
// delegate stores the choice or not and closes the screen. Main thread only.

#include <cstdint>

#include "app/settings-ui/CYImageControllerView.h"
#include "foundation/ZArray.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIViewController.h"

class CYSettingsImageController;

class MCYSettingsImageControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsImageControllerDelegate";
  using InterfaceParent = MObject;

  virtual void imageControllerSelectedImage(CYSettingsImageController* controller, int32_t index) = 0;
  virtual void imageControllerDidCancel(CYSettingsImageController* controller) = 0;
};

class CYSettingsImageController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYSettingsImageController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYSettingsImageController, UIViewController>(this, name); }

  // The size of a preview before the screen sizes it.
  static constexpr ZRect kPreviewFrame{0, 0, 320, 400};

  // The choices in order; selected is the page shown first.
  static ZSmartPtr<CYSettingsImageController> create(const ZArray* images, int64_t selected);

  // A new preview of one choice: the named picture tiled, the colour as its
  // background, or nothing for anything else.
  static ZSmartPtr<UIView> generatePreview(const ZObject* choice);

  ZSmartPtr<MCYSettingsImageControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsImageControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsImageControllerDelegate>(delegate);
  }
  // The choices, in the order of the pages.
  const ZArray* images() const { return m_images.get(); }
  // The pager, once the view is loaded.
  CYImageControllerView* pagerView() const;

  void loadView() override;
  void back(UIBarButtonItem* sender);
  void done(UIBarButtonItem* sender);

 private:
  CYSettingsImageController(const ZArray* images, int64_t selected);

  const ZSmartPtr<ZArray> m_images;
  const int64_t m_defaultIdx;
  UIWeakPtr<MCYSettingsImageControllerDelegate> m_delegate;
};
