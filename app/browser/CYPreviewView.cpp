#include "app/browser/CYPreviewView.h"

#include <cmath>

#include "app/browser/CYStretchedImage.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"

namespace {

constexpr double kOverlayCap = 12;
constexpr double kTileWhite = 109.0 / 255;

}  // namespace

ZSmartPtr<CYPreviewView> CYPreviewView::create() { return ZSmartPtr<CYPreviewView>(new CYPreviewView()); }

CYPreviewView::CYPreviewView()
    : UIView({0, 0, 20, 20}),
      m_back(UIView::create()),
      m_os(UIImageView::createWithImage(nullptr)),
      m_thumb(UIImageView::createWithImage(nullptr)),
      m_overlay(CYStretchedImageView::create(UIImage::imageNamed("overlay_preview.png").get(),
                                             {kOverlayCap, kOverlayCap, kOverlayCap, kOverlayCap})) {
  m_back->setUserInteractionEnabled(false);
  m_back->setBackgroundColor(UIColor::colorWithWhite(kTileWhite, 1).get());
  m_overlay->setHidden(true);
  for (UIView* view : {m_back.get(), static_cast<UIView*>(m_os.get()), static_cast<UIView*>(m_thumb.get()),
                       static_cast<UIView*>(m_overlay.get())})
    addSubview(view);
  showLogo("preview_none.png");
}

const char* CYPreviewView::logoForOS(const ZString* os) {
  const std::string name = os ? zUTF8(os) : std::string();
  if (name == "macosx") return "logo_apple.png";
  if (name == "windows") return "logo_win.png";
  if (name == "linux") return "logo_linux.png";
  return "logo_none.png";
}

void CYPreviewView::setOS(const ZString* os) { showLogo(logoForOS(os)); }

void CYPreviewView::showLogo(const char* name) {
  ZSmartPtr<UIImage> logo = UIImage::imageNamed(name);
  m_os->setImage(logo.get());
  const ZSize size = logo ? logo->size() : ZSize{};
  m_os->setFrame({0, 0, size.width, size.height});
  m_thumb->setImage(nullptr);
  m_os->setHidden(false);
  m_back->setHidden(false);
  m_overlay->setHidden(true);
  setNeedsLayout();
}

void CYPreviewView::setThumbnail(UIImage* image) {
  m_thumb->setImage(image);
  m_os->setHidden(true);
  m_back->setHidden(true);
  m_overlay->setHidden(false);
  setNeedsLayout();
}

ZSize CYPreviewView::thumbnailSize() const {
  const UIImage* image = m_thumb->image();
  const ZSize size = image ? image->size() : ZSize{};
  // A picture without area has no proportions to keep.
  return size.width > 0 && size.height > 0 ? size : ZSize{16, 9};
}

double CYPreviewView::heightForWidth(double width) const {
  const ZSize size = thumbnailSize();
  return std::floor(size.height * width / size.width);
}

double CYPreviewView::widthForHeight(double height) const {
  const ZSize size = thumbnailSize();
  return std::floor(size.width * height / size.height);
}

void CYPreviewView::setFrame(const ZRect& frame) {
  UIView::setFrame(frame);
  layoutSubviews();
}

void CYPreviewView::layoutSubviews() {
  const ZRect box{0, 0, bounds().width, bounds().height};
  if (m_os->isHidden()) {
    m_thumb->setFrame(box);
    m_overlay->setFrame(box);
    return;
  }
  m_back->setFrame(box);
  const ZRect logo = m_os->frame();
  m_os->setFrame({std::ceil((box.width - logo.width) * 0.5), std::ceil((box.height - logo.height) * 0.5), logo.width,
                  logo.height});
}

void CYPreviewView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  if (m_action) m_action->send(this);
}
