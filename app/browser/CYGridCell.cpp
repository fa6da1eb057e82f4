#include "app/browser/CYGridCell.h"

#include <algorithm>
#include <cmath>

#include "app/browser/CYGridController.h"
#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIImageData.h"
#include "platform/UIKit/UIScreen.h"

namespace {

constexpr char kGearImage[] = "icon_gear_grey.png";
constexpr char kStarImage[] = "icon_star2.png";
constexpr char kOnlineImage[] = "online_marker_2.png";
constexpr char kCloudImage[] = "grid_cloud";
// Under the picture: the name line from H − 44, the address line at H − 20.
constexpr double kPictureBottom = 46;

// The thumbnail file as a picture; null when it is missing or no PNG.
ZSmartPtr<UIImage> thumbnailAt(const ZString* path) {
  ZSmartPtr<ZData> data = path ? ZData::createWithContentsOfFile(path) : nullptr;
  return data ? uiImageWithPNGData(data.get()) : nullptr;
}

ZSize imageSize(const UIImageView* view) { return view->image() ? view->image()->size() : ZSize{}; }

}  // namespace

ZSmartPtr<CYGridCell> CYGridCell::create(const ZString* identifier, CYGridController* controller,
                                         CYNetScanner* scanner) {
  ZSmartPtr<CYGridCell> cell(new CYGridCell(identifier, controller, scanner));
  // Targets and delegates are held weakly: only a held cell can be one.
  cell->m_preview->setTarget(UITargetAction::make(cell.get(), &CYGridCell::previewClicked, "previewClicked"));
  cell->m_rightView = CYClickableImageView::clickableImageView(
      UIImage::imageNamed(kGearImage).get(),
      UITargetAction::make(cell.get(), &CYGridCell::disclosureClicked, "disclosureClicked"));
  cell->m_menuInteraction = UIContextMenuInteraction::create(cell.get());
  cell->m_menuInteraction->attachToView(cell->m_preview.get());
  for (UIView* view :
       {static_cast<UIView*>(cell->m_preview.get()), static_cast<UIView*>(cell->m_previewBorder.get()),
        static_cast<UIView*>(cell->m_serverName.get()), static_cast<UIView*>(cell->m_serverAddress.get()),
        static_cast<UIView*>(cell->m_rightView.get()), static_cast<UIView*>(cell->m_onlineMarker.get()),
        static_cast<UIView*>(cell->m_protocolLabel.get()), static_cast<UIView*>(cell->m_cloudImg.get())})
    cell->addSubview(view);
  return cell;
}

CYGridCell::CYGridCell(const ZString* identifier, CYGridController* controller, CYNetScanner* scanner)
    : CYGridViewCell(identifier),
      m_serverName(UILabel::create()),
      m_serverAddress(UILabel::create()),
      m_preview(CYPreviewView::create()),
      m_previewBorder(CYGridPictureBorder::create()),
      m_onlineMarker(UIImageView::createWithImage(UIImage::imageNamed(kOnlineImage).get())),
      m_protocolLabel(UILabel::create()),
      m_cloudImg(UIImageView::createWithImage(UIImage::imageNamed(kCloudImage).get())),
      m_scanner(scanner),
      m_controller(controller) {
  setBackgroundColor(UIColor::systemBackgroundColor().get());
  m_serverName->setBackgroundColor(UIColor::clearColor().get());
  m_serverName->setTextColor(UIColor::labelColor().get());
  m_serverName->setFont(UIFont::systemFontOfSize(15).get());
  m_serverAddress->setBackgroundColor(UIColor::clearColor().get());
  m_serverAddress->setTextColor(UIColor::secondaryLabelColor().get());
  m_serverAddress->setFont(UIFont::systemFontOfSize(12).get());
  m_protocolLabel->setFont(UIFont::systemFontOfSize(12).get());
}

double CYGridCell::heightForWidth(double width) {
  return static_cast<double>(static_cast<int64_t>(width) * 11 / 16 + 50);
}

void CYGridCell::updateSettings(CYCommonSettings* settings, bool isStored) {
  m_settings.reset(settings);
  ZSmartPtr<CYServerInfo> found = settings ? settings->scannedServerInfo() : nullptr;
  ZSmartPtr<CYServerInfoConnection> connection = settings ? settings->scannedServerInfoConnection() : nullptr;
  ZSmartPtr<ZString> twin = connection ? connection->storedServerUid() : nullptr;
  ZSmartPtr<ZString> uid = settings ? settings->serverUid() : nullptr;
  m_serverName->setText(settings ? settings->name().get() : nullptr);
  m_serverAddress->setText(settings ? settings->agentAddressText().get() : nullptr);
  m_onlineMarker->setHidden(!(found && found->isReachable()));
  m_cloudImg->setHidden(!(settings && zCastBorrowed<CYCloudSettings>(settings)));
  ZSmartPtr<ZMutableArray> badges = settings ? settings->protocolBadges() : nullptr;
  m_protocolLabel->setText(badges ? badges->componentsJoinedByString(zString(" ").get()).get() : zString("").get());
  m_protocolLabel->sizeToFit();
  if (isStored) {
    showRightImage(kGearImage);
    m_rightView->setHidden(false);
  } else if (twin && twin->length() > 0) {
    showRightImage(kStarImage);
    m_rightView->setHidden(false);
    uid = twin;
  } else {
    m_rightView->setHidden(true);
  }
  ZSmartPtr<CYGridController> controller = m_controller.lock();
  CYServerList* serverList = controller ? controller->serverList() : nullptr;
  ZSmartPtr<ZString> path = serverList && uid ? serverList->thumbnailPath(uid.get()) : nullptr;
  if (ZSmartPtr<UIImage> thumbnail = thumbnailAt(path.get())) {
    m_preview->setThumbnail(thumbnail.get());
  } else {
    m_preview->setOS(settings ? settings->osName().get() : nullptr);
  }
  setNeedsLayout();
}

void CYGridCell::showRightImage(const char* name) {
  m_rightImage = UIImage::imageNamed(name);
  m_rightView->updateImage(m_rightImage.get());
}

void CYGridCell::previewClicked() {
  if (ZSmartPtr<MCYServerListItemDelegate> delegate = m_delegate.lock()) delegate->serverListItemScreenClicked(this);
}

void CYGridCell::disclosureClicked() {
  if (ZSmartPtr<MCYServerListItemDelegate> delegate = m_delegate.lock())
    delegate->serverListItemDisclosureClicked(this);
}

ZSmartPtr<UIContextMenuConfiguration> CYGridCell::contextMenuInteractionConfigurationForMenuAtLocation(
    UIContextMenuInteraction*, ZPoint) {
  return CYiPadDetail::menuConfiguration(m_controller.lock().get(), m_settings.get(), m_scanner.get());
}

void CYGridCell::setFrame(const ZRect& frame) {
  CYGridViewCell::setFrame(frame);
  layoutSubviews();
}

void CYGridCell::layoutSubviews() {
  CYGridViewCell::layoutSubviews();
  const double W = bounds().width;
  const double H = bounds().height;
  const int64_t w = static_cast<int64_t>(W);
  const int64_t m = w * 11 / 16;
  const int64_t p = static_cast<int64_t>(m_preview->heightForWidth(static_cast<double>(w)));
  // A picture taller than the tile's picture area keeps its proportions
  // within that height.
  int64_t previewWidth = w;
  int64_t previewHeight = p;
  if (m < p) {
    previewHeight = m;
    previewWidth = static_cast<int64_t>(m_preview->widthForHeight(static_cast<double>(m)));
  }
  m_preview->setFrame({static_cast<double>((w - previewWidth) / 2), H - kPictureBottom - previewHeight,
                       static_cast<double>(previewWidth), static_cast<double>(previewHeight)});
  m_previewBorder->setFrame(m_preview->frame());

  const ZSize addressFit = m_serverAddress->sizeThatFits({});
  const ZSize protocolFit = m_protocolLabel->sizeThatFits({});
  const ZSize marker = imageSize(m_onlineMarker.get());
  const double gap = m_onlineMarker->isHidden() ? 5 : marker.width + 2 + 5;
  m_serverName->setFrame({0, H - 44, W - 20, 25});
  const ZSize right = m_rightImage ? m_rightImage->size() : ZSize{};
  m_rightView->setFrame({W - right.width, H - 40, right.width, right.height});
  m_onlineMarker->setFrame({W - marker.width, H - marker.height - 6, marker.width, marker.height});
  const double protocolWidth = std::min(W - 60, protocolFit.width);
  const double protocolX = W - (gap + protocolWidth);
  m_protocolLabel->setFrame({protocolX, H - protocolFit.height - 2, protocolWidth, protocolFit.height});
  const double addressWidth = std::min(protocolX - 4, addressFit.width);
  m_serverAddress->setFrame({0, H - 20, addressWidth, 20});
  const ZSize cloud = imageSize(m_cloudImg.get());
  m_cloudImg->setFrame({addressWidth + 2, H - 14, cloud.width, cloud.height});
}

ZSmartPtr<CYGridPictureBorder> CYGridPictureBorder::create() {
  return ZSmartPtr<CYGridPictureBorder>(new CYGridPictureBorder(UIScreen::mainScreen()->scale() > 1.5 ? 0.5 : 1));
}

CYGridPictureBorder::CYGridPictureBorder(double width) : UIView({}), m_width(width) {
  setBackgroundColor(UIColor::clearColor().get());
  setUserInteractionEnabled(false);
}

void CYGridPictureBorder::drawContent(UIDrawContext& context) const {
  const ZRect box = bounds();
  if (box.width <= m_width || box.height <= m_width) return;
  context.strokeRect({m_width / 2, m_width / 2, box.width - m_width, box.height - m_width}, m_width,
                     UIColor::colorWithWhite(165.0 / 255, 1).get());
}

ZSmartPtr<CYGridMessageCell> CYGridMessageCell::create(const ZString* identifier, const ZString* message) {
  return ZSmartPtr<CYGridMessageCell>(new CYGridMessageCell(identifier, message));
}

CYGridMessageCell::CYGridMessageCell(const ZString* identifier, const ZString* message)
    : CYGridViewCell(identifier), m_label(UILabel::create()) {
  m_label->setFont(UIFont::systemFontOfSize(16).get());
  m_label->setNumberOfLines(0);
  m_label->setTextAlignment(UITextAlignment::kCenter);
  addSubview(m_label.get());
  setMessage(message);
}

void CYGridMessageCell::setMessage(const ZString* message) {
  m_label->setText(message);
  m_label->sizeToFit();
}

void CYGridMessageCell::layoutSubviews() {
  CYGridViewCell::layoutSubviews();
  const ZRect box = bounds();
  m_label->setFrame({5, 0, box.width - 10, box.height});
}
