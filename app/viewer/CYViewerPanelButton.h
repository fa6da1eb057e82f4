#pragma once
// A key of the panels and the extended keyboard: a stretched key background
// (its pressed form while the finger is on it), an optional text and an
// optional image with its selected form. With both a text and an image the
// text sits in the bottom left corner and the image in the top right one;
// either alone is centred. The selected state shows the selected image and
// colours the text blue. In the dark appearance the images are drawn as
// templates: white, and a light blue when selected.

#include "foundation/ZString.h"
#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"

class CYViewerPanelButton final : public UIControl {
 public:
  static constexpr char kClassName[] = "CYViewerPanelButton";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerPanelButton, UIControl>(this, name); }

  // The key name it stands for, its text and images (each may be null), with
  // a zero frame.
  static ZSmartPtr<CYViewerPanelButton> buttonWithTag(const ZString* tag, const ZString* text, UIImage* image,
                                                      UIImage* imageOn);

  const ZString* keyTag() const { return m_tag.get(); }

  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  // The selected image for the selected state, the normal one for the normal
  // state; every other state leaves the button as it is.
  void setImage(UIImage* image, UIControlState state);
  void setBackgroundImage(UIImage* image);
  void setText(const ZString* text);
  ZSmartPtr<ZString> text() const;
  // Null for a button made without a text.
  UILabel* label() const { return m_textLabel.get(); }
  // The margin of the corner layout; 3 until set.
  void setEdgeOffset(double offset);

  UIImageView* background() const { return m_bg.get(); }
  UIImageView* pressedBackground() const { return m_bgOn.get(); }
  // Null for a button made without that image.
  UIImageView* normalImageView() const { return m_imageNormal.get(); }
  UIImageView* selectedImageView() const { return m_imageOn.get(); }

  void layoutSubviews() override;

 private:
  CYViewerPanelButton(const ZString* tag, const ZString* text, UIImage* image, UIImage* imageOn);

  // An image view at the image's size, a template in the dark appearance.
  static ZSmartPtr<UIImageView> imageView(UIImage* image, bool selected);
  static ZSmartPtr<UIImage> shownImage(UIImage* image);
  // The image view shown in the current state, or null.
  UIImageView* visibleImageView() const;

  const ZSmartPtr<ZString> m_tag;
  ZSmartPtr<UIImageView> m_bg;
  ZSmartPtr<UIImageView> m_bgOn;
  ZSmartPtr<UILabel> m_textLabel;
  ZSmartPtr<UIImageView> m_imageNormal;
  ZSmartPtr<UIImageView> m_imageOn;
  double m_edgeOffset = 3.0;
};
