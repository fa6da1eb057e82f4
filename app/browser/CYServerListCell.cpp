#include "app/browser/CYServerListCell.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "app/settings-ui/CYClickableImageView.h"
#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIFont.h"

namespace {

constexpr double kPictureMargin = 20;

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

// The thumbnail file as a picture; null when it is missing or no PNG.
ZSmartPtr<UIImage> thumbnailAt(const ZString* path) {
  if (!path) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(zUTF8(path).c_str());
  ZSmartPtr<UIImage> image = UIImage::imageWithSurface(surface, 1);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace

CYServerListBackCell::CYServerListBackCell(const char* reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::kDefault, reuseIdentifier) {
  setBackgroundColor(UIColor::systemBackgroundColor().get());
  setSelectionStyle(UITableViewCellSelectionStyle::kNone);
}

ZSmartPtr<CYServerListCell> CYServerListCell::create(const char* reuseIdentifier, CYServerList* serverList) {
  ZSmartPtr<CYServerListCell> cell(new CYServerListCell(reuseIdentifier, serverList));
  // Targets are held weakly, so only a cell that something holds can be one.
  cell->m_screenshotView->setTarget(
      UITargetAction::make(cell.get(), &CYServerListCell::screenClicked, "screenClicked"));
  return cell;
}

CYServerListCell::CYServerListCell(const char* reuseIdentifier, CYServerList* serverList)
    : CYServerListBackCell(reuseIdentifier),
      m_serverList(serverList),
      m_serverName(UILabel::create()),
      m_serverAddress(UILabel::create()),
      m_cloudImg(UIImageView::createWithImage(UIImage::imageNamed("list_cloud").get())),
      m_screenshotView(CYPreviewView::create()),
      m_protocolsView(CYProtocolsView::create()) {
  m_serverName->setFont(UIFont::boldSystemFontOfSize(17).get());
  m_serverName->setAdjustsFontSizeToFitWidth(true);
  m_serverName->setMinimumFontSize(14);
  m_serverName->setTextColor(UIColor::labelColor().get());
  m_serverAddress->setBackgroundColor(UIColor::clearColor().get());
  m_serverAddress->setFont(UIFont::systemFontOfSize(14).get());
  m_serverAddress->setTextColor(UIColor::secondaryLabelColor().get());
  for (UIView* view : {static_cast<UIView*>(m_screenshotView.get()), static_cast<UIView*>(m_serverName.get()),
                       static_cast<UIView*>(m_serverAddress.get()), static_cast<UIView*>(m_cloudImg.get()),
                       static_cast<UIView*>(m_protocolsView.get())})
    addSubview(view);
}

void CYServerListCell::setAccessoryButton(const char* image) {
  ZSmartPtr<CYClickableImageView> button = CYClickableImageView::clickableImageView(
      UIImage::imageNamed(image).get(),
      UITargetAction::make(this, &CYServerListCell::disclosureClicked, "disclosureClicked"));
  button->expandClickArea();
  setAccessoryView(button.get());
}

void CYServerListCell::updateSettings(CYCommonSettings* settings, bool isStored) {
  m_settings.reset(settings);
  ZSmartPtr<CYServerInfo> found = settings ? settings->scannedServerInfo() : nullptr;
  ZSmartPtr<CYServerInfoConnection> connection = settings ? settings->scannedServerInfoConnection() : nullptr;
  ZSmartPtr<ZString> uid = settings ? settings->serverUid() : nullptr;
  ZSmartPtr<ZString> twin = connection ? connection->storedServerUid() : nullptr;
  if (isStored) {
    setAccessoryButton("icon_gear_blue.png");
  } else if (twin && twin->length() > 0) {
    setAccessoryButton("icon_star.png");
    uid = twin;
  } else {
    setAccessoryView(nullptr);
  }
  ZSmartPtr<ZString> thumbnailPath = m_serverList && uid ? m_serverList->thumbnailPath(uid.get()) : nullptr;
  m_protocolsView->setShowOnline(found && found->isReachable());
  // A record without a name goes by its address.
  ZSmartPtr<ZString> name = settings ? settings->name() : nullptr;
  if ((!name || name->length() == 0) && settings) name = settings->agentAddressText();
  m_serverName->setText(name.get());
  m_serverName->sizeToFit();
  m_serverAddress->setText(settings ? settings->agentAddressText().get() : nullptr);
  m_serverAddress->sizeToFit();
  m_cloudImg->setHidden(!(settings && zCastBorrowed<CYCloudSettings>(settings)));
  if (ZSmartPtr<UIImage> thumbnail = thumbnailAt(thumbnailPath.get())) {
    m_screenshotView->setThumbnail(thumbnail.get());
  } else {
    m_screenshotView->setOS(settings ? settings->osName().get() : nullptr);
  }
  m_protocolsView->update(settings ? settings->protocolBadges().get() : nullptr);
  setNeedsLayout();
}

void CYServerListCell::disclosureClicked() {
  if (ZSmartPtr<MCYServerListItemDelegate> delegate = m_delegate.lock())
    delegate->serverListItemDisclosureClicked(this);
}

void CYServerListCell::screenClicked() {
  if (ZSmartPtr<MCYServerListItemDelegate> delegate = m_delegate.lock()) delegate->serverListItemScreenClicked(this);
}

void CYServerListCell::layoutSubviews() {
  CYServerListBackCell::layoutSubviews();
  const bool pad = isPad();
  const ZRect box = bounds();
  const double pictureHeight = std::trunc(box.height - kPictureMargin);
  const double widest = std::trunc(pictureHeight * 16 / 9);
  double width = m_screenshotView->widthForHeight(pictureHeight);
  double height = pictureHeight;
  if (width > widest) {
    width = widest;
    height = m_screenshotView->heightForWidth(widest);
  }
  m_screenshotView->setFrame({(widest - width) + (pad ? 20 : 14), (pictureHeight - height) / 2 + 10, width, height});
  const double x = widest + (pad ? 40 : 30);
  const double column = box.width - x;
  m_serverName->setFrame({x, 6, column, m_serverName->frame().height});
  const bool cloud = !m_cloudImg->isHidden();
  const double addressWidth = column - (accessoryView() ? 43 : 10) - (cloud ? 10 : 0);
  m_serverAddress->setFrame({x, 30, addressWidth, m_serverAddress->frame().height});
  const double textWidth = m_serverAddress->sizeThatFits({}).width;
  const ZRect badge = m_cloudImg->frame();
  m_cloudImg->setFrame({x + 2 + std::min(addressWidth, textWidth), 33, badge.width, badge.height});
  const double rowHeight = m_protocolsView->frame().height;
  m_protocolsView->setFrame({x, pictureHeight - rowHeight + 8, column, rowHeight});
}

ZSmartPtr<CYServerListViewCell> CYServerListViewCell::create(const char* reuseIdentifier, UIView* view) {
  return ZSmartPtr<CYServerListViewCell>(new CYServerListViewCell(reuseIdentifier, view));
}

CYServerListViewCell::CYServerListViewCell(const char* reuseIdentifier, UIView* view)
    : CYServerListBackCell(reuseIdentifier), m_view(view) {
  if (m_view) addSubview(m_view.get());
}

void CYServerListViewCell::layoutSubviews() {
  CYServerListBackCell::layoutSubviews();
  const ZRect box = bounds();
  if (m_view) m_view->setFrame({10, 5, box.width - 20, box.height - 10});
}

ZSmartPtr<CYServerListMessageCell> CYServerListMessageCell::create(const char* reuseIdentifier,
                                                                   const ZString* message) {
  ZSmartPtr<UILabel> label = UILabel::create();
  label->setBackgroundColor(UIColor::clearColor().get());
  label->setNumberOfLines(0);
  label->setFont(UIFont::systemFontOfSize(16).get());
  label->setTextAlignment(UITextAlignment::kCenter);
  label->setText(message);
  return ZSmartPtr<CYServerListMessageCell>(new CYServerListMessageCell(reuseIdentifier, label.get()));
}

UILabel* CYServerListMessageCell::messageLabel() const { return zCastBorrowed<UILabel>(theView()); }

void CYServerListMessageCell::updateMessage(const ZString* message) { messageLabel()->setText(message); }

ZSmartPtr<CYClickableLabel> CYClickableLabel::create() { return ZSmartPtr<CYClickableLabel>(new CYClickableLabel()); }

void CYClickableLabel::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  if (m_action) m_action->send(this);
}
