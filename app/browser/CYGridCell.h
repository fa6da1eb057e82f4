#pragma once
// The tiles of the tablet's grid. A computer's tile shows its screen
// thumbnail (or its system's logo) above its name, address and protocol
// words, with an online marker, a cloud badge for the account's computers,
// and a gear (stored) or star (found and stored too) that edits. A tap on
// the picture connects; a long press on it shows the connector's context
// menu. An empty list shows one message tile across the grid.

#include "app/browser/CYPreviewView.h"
#include "app/browser/CYServerListCell.h"
#include "app/settings-ui/CYClickableImageView.h"
#include "app/settings-ui/CYGridView.h"
#include "platform/UIKit/UIContextMenuInteraction.h"

class CYGridController;

// The thin frame over a tile's picture, drawn inside its bounds; touches
// pass through it to the picture.
class CYGridPictureBorder final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "CYGridPictureBorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGridPictureBorder, UIView>(this, name); }

  // Half a point on screens of more than 1.5 pixels a point, else one.
  static ZSmartPtr<CYGridPictureBorder> create();

  double borderWidth() const { return m_width; }
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit CYGridPictureBorder(double width);

  const double m_width;
};

class CYGridCell final : public CYGridViewCell, public MCYServerListItem, public MUIContextMenuInteractionDelegate {
 public:
  static constexpr char kClassName[] = "CYGridCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGridCell, CYGridViewCell, MCYServerListItem, MUIContextMenuInteractionDelegate>(this, name);
  }

  // initWithReuseIdentifier:controller:scanner:; the controller is held
  // weakly.
  static ZSmartPtr<CYGridCell> create(const ZString* identifier, CYGridController* controller, CYNetScanner* scanner);

  // The tile's height for its width: w × 11 / 16 in whole points, plus the
  // 50 points of the text under the picture.
  static double heightForWidth(double width);

  void updateSettings(CYCommonSettings* settings, bool isStored) override;
  ZSmartPtr<CYCommonSettings> settings() const override { return m_settings; }
  void updateScanner(CYNetScanner* scanner) { m_scanner.reset(scanner); }
  CYNetScanner* scanner() const { return m_scanner.get(); }
  ZSmartPtr<MCYServerListItemDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYServerListItemDelegate* delegate) { m_delegate = delegate; }

  void previewClicked();
  void disclosureClicked();
  ZSmartPtr<UIContextMenuConfiguration> contextMenuInteractionConfigurationForMenuAtLocation(
      UIContextMenuInteraction* interaction, ZPoint location) override;

  CYPreviewView* preview() const { return m_preview.get(); }
  CYGridPictureBorder* previewBorder() const { return m_previewBorder.get(); }
  UILabel* nameLabel() const { return m_serverName.get(); }
  UILabel* addressLabel() const { return m_serverAddress.get(); }
  UILabel* protocolLabel() const { return m_protocolLabel.get(); }
  CYClickableImageView* rightView() const { return m_rightView.get(); }
  UIImageView* onlineMarker() const { return m_onlineMarker.get(); }
  UIImageView* cloudBadge() const { return m_cloudImg.get(); }
  UIContextMenuInteraction* menuInteraction() const { return m_menuInteraction.get(); }

  void setFrame(const ZRect& frame) override;
  void layoutSubviews() override;

 private:
  CYGridCell(const ZString* identifier, CYGridController* controller, CYNetScanner* scanner);
  void showRightImage(const char* name);

  ZSmartPtr<CYCommonSettings> m_settings;
  const ZSmartPtr<UILabel> m_serverName;
  const ZSmartPtr<UILabel> m_serverAddress;
  const ZSmartPtr<CYPreviewView> m_preview;
  const ZSmartPtr<CYGridPictureBorder> m_previewBorder;
  ZSmartPtr<CYClickableImageView> m_rightView;
  ZSmartPtr<UIImage> m_rightImage;
  const ZSmartPtr<UIImageView> m_onlineMarker;
  const ZSmartPtr<UILabel> m_protocolLabel;
  const ZSmartPtr<UIImageView> m_cloudImg;
  ZSmartPtr<CYNetScanner> m_scanner;
  ZSmartPtr<UIContextMenuInteraction> m_menuInteraction;
  UIWeakPtr<CYGridController> m_controller;
  UIWeakPtr<MCYServerListItemDelegate> m_delegate;
};

class CYGridMessageCell final : public CYGridViewCell {
 public:
  static constexpr char kClassName[] = "CYGridMessageCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGridMessageCell, CYGridViewCell>(this, name); }

  static ZSmartPtr<CYGridMessageCell> create(const ZString* identifier, const ZString* message);

  void setMessage(const ZString* message);
  UILabel* label() const { return m_label.get(); }
  // The label spans the cell less 5 points at each side.
  void layoutSubviews() override;

 private:
  CYGridMessageCell(const ZString* identifier, const ZString* message);

  const ZSmartPtr<UILabel> m_label;
};
