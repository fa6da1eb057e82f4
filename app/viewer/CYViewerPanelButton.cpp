#include "app/viewer/CYViewerPanelButton.h"

#include <cmath>

#include "app/settings-ui/CYAppearance.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {

constexpr double kBackgroundCap = 8;
constexpr double kTextSize = 8;

ZSmartPtr<UIColor> rgb(int red, int green, int blue) {
  return UIColor::create(red / 255.0, green / 255.0, blue / 255.0, 1);
}

ZSmartPtr<UIImage> keyBackground(bool pressed) {
  const bool dark = CYAppearance::isDarkMode();
  const char* name =
      dark ? (pressed ? "key_back_dark_on.png" : "key_back_dark.png") : (pressed ? "key_back_on.png" : "key_back.png");
  const ZSmartPtr<UIImage> image = UIImage::imageNamed(name);
  return image ? image->resizableImageWithCapInsets({kBackgroundCap, kBackgroundCap, kBackgroundCap, kBackgroundCap})
               : nullptr;
}

ZSmartPtr<UIColor> textColor(bool selected) {
  if (selected) return CYAppearance::isDarkMode() ? rgb(137, 198, 255) : rgb(0, 122, 255);
  return CYAppearance::hasSystemColors() ? UIColor::labelColor() : UIColor::blackColor();
}

}  // namespace

CYViewerPanelButton::CYViewerPanelButton(const ZString* tag, const ZString* text, UIImage* image, UIImage* imageOn)
    : UIControl({}),
      m_tag(tag ? zCopyAs<ZString>(tag) : nullptr),
      m_bg(UIImageView::createWithImage(keyBackground(false).get())),
      m_bgOn(UIImageView::createWithImage(keyBackground(true).get())) {
  m_bgOn->setHidden(true);
  addSubview(m_bg.get());
  addSubview(m_bgOn.get());
  if (text) setText(text);
  if (image) setImage(image, kUIControlStateNormal);
  if (imageOn) setImage(imageOn, kUIControlStateSelected);
}

ZSmartPtr<CYViewerPanelButton> CYViewerPanelButton::buttonWithTag(const ZString* tag, const ZString* text,
                                                                  UIImage* image, UIImage* imageOn) {
  return ZSmartPtr<CYViewerPanelButton>(new CYViewerPanelButton(tag, text, image, imageOn));
}

ZSmartPtr<UIImage> CYViewerPanelButton::shownImage(UIImage* image) {
  if (!image || !CYAppearance::isDarkMode()) return ZSmartPtr<UIImage>(image);
  return image->imageWithRenderingMode(UIImageRenderingMode::kAlwaysTemplate);
}

ZSmartPtr<UIImageView> CYViewerPanelButton::imageView(UIImage* image, bool selected) {
  ZSmartPtr<UIImageView> view = UIImageView::createWithImage(shownImage(image).get());
  if (CYAppearance::isDarkMode()) view->setTintColor(selected ? rgb(137, 198, 255).get() : UIColor::whiteColor().get());
  return view;
}

void CYViewerPanelButton::setSelected(bool selected) {
  UIControl::setSelected(selected);
  setNeedsLayout();
}

void CYViewerPanelButton::setHighlighted(bool highlighted) {
  UIControl::setHighlighted(highlighted);
  m_bg->setHidden(highlighted);
  m_bgOn->setHidden(!highlighted);
}

void CYViewerPanelButton::setImage(UIImage* image, UIControlState state) {
  if (state != kUIControlStateNormal && state != kUIControlStateSelected) return;
  const bool selected = state == kUIControlStateSelected;
  ZSmartPtr<UIImageView>& view = selected ? m_imageOn : m_imageNormal;
  if (view) {
    view->setImage(shownImage(image).get());
    view->sizeToFit();
  } else {
    // Above the text and, for the selected image, above the normal one, as
    // a button made with both images has them.
    view = imageView(image, selected);
    UIView* below = m_bgOn.get();
    if (m_textLabel) below = m_textLabel.get();
    if (selected && m_imageNormal) below = m_imageNormal.get();
    insertSubviewAbove(view.get(), below);
  }
  setNeedsLayout();
}

void CYViewerPanelButton::setBackgroundImage(UIImage* image) { m_bg->setImage(image); }

void CYViewerPanelButton::setText(const ZString* text) {
  if (!m_textLabel) {
    m_textLabel = UILabel::create();
    m_textLabel->setFont(UIFont::systemFontOfSize(kTextSize).get());
    insertSubviewAbove(m_textLabel.get(), m_bgOn.get());
  }
  m_textLabel->setText(text);
  setNeedsLayout();
}

ZSmartPtr<ZString> CYViewerPanelButton::text() const { return m_textLabel ? m_textLabel->text() : nullptr; }

void CYViewerPanelButton::setEdgeOffset(double offset) {
  m_edgeOffset = offset;
  setNeedsLayout();
}

UIImageView* CYViewerPanelButton::visibleImageView() const {
  if (m_imageOn && isSelected()) return m_imageOn.get();
  return m_imageNormal.get();
}

void CYViewerPanelButton::layoutSubviews() {
  const ZRect box = bounds();
  m_bg->setFrame(box);
  m_bgOn->setFrame(box);
  if (m_imageOn) {
    if (m_imageNormal) m_imageNormal->setHidden(isSelected());
    m_imageOn->setHidden(!isSelected());
  }
  UIImageView* image = visibleImageView();
  if (image) image->sizeToFit();
  if (!m_textLabel) {
    if (image) {
      const ZRect own = image->frame();
      image->setFrame({(box.width - own.width) / 2, (box.height - own.height) / 2, own.width, own.height});
    }
    return;
  }
  m_textLabel->setTextColor(textColor(isSelected()).get());
  // Measured, not sized to fit: each frame is set once, so a laid-out button
  // asks for no further layout.
  const ZRect current = m_textLabel->frame();
  const ZSize label = m_textLabel->sizeThatFits({current.width, current.height});
  if (image) {
    const ZRect own = image->frame();
    m_textLabel->setFrame(
        {m_edgeOffset, box.height - label.height - m_edgeOffset, box.width - m_edgeOffset, label.height});
    image->setFrame({box.width - own.width - m_edgeOffset, m_edgeOffset, own.width, own.height});
  } else {
    m_textLabel->setFrame({std::round((box.width - label.width) / 2), std::round((box.height - label.height) / 2),
                           label.width, label.height});
  }
}
