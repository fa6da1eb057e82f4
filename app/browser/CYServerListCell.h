#pragma once
// The table cells of the computer lists. A computer's row shows its
// thumbnail (or its system's logo), name, address, protocol badges with the
// online marker, a cloud badge for the account's computers, and a gear for
// stored computers or a star for found ones that are stored too. Beside it:
// a row that hosts any view, a row with a centred message for an empty
// list, and a label that calls a target when touched.

#include "app/browser/CYPreviewView.h"
#include "app/browser/CYProtocolsView.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonSettings.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UITableViewCell.h"

// A row of a computer, as its list's controller sees it.
class MCYServerListItem : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYServerListItem";
  using InterfaceParent = MObject;

  virtual void updateSettings(CYCommonSettings* settings, bool isStored) = 0;
  virtual ZSmartPtr<CYCommonSettings> settings() const = 0;
};

class MCYServerListItemDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYServerListItemDelegate";
  using InterfaceParent = MObject;

  virtual void serverListItemDisclosureClicked(MCYServerListItem* item) = 0;
  virtual void serverListItemScreenClicked(MCYServerListItem* item) = 0;
};

// What the rows share: the default style, opaque, no highlight on a tap.
class CYServerListBackCell : public UITableViewCell {
 public:
  static constexpr char kClassName[] = "CYServerListBackCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerListBackCell, UITableViewCell>(this, name); }

 protected:
  explicit CYServerListBackCell(const char* reuseIdentifier);
};

class CYServerListCell final : public CYServerListBackCell, public MCYServerListItem {
 public:
  static constexpr char kClassName[] = "CYServerListCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYServerListCell, CYServerListBackCell, MCYServerListItem>(this, name);
  }

  // The server list gives the thumbnails' files and the stored twins (null:
  // no thumbnails).
  static ZSmartPtr<CYServerListCell> create(const char* reuseIdentifier, CYServerList* serverList);

  void updateSettings(CYCommonSettings* settings, bool isStored) override;
  ZSmartPtr<CYCommonSettings> settings() const override { return m_settings; }
  ZSmartPtr<MCYServerListItemDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYServerListItemDelegate* delegate) { m_delegate = delegate; }

  CYPreviewView* thumbView() const { return m_screenshotView.get(); }
  UILabel* nameLabel() const { return m_serverName.get(); }
  UILabel* addressLabel() const { return m_serverAddress.get(); }
  UIImageView* cloudBadge() const { return m_cloudImg.get(); }
  CYProtocolsView* protocolsView() const { return m_protocolsView.get(); }

  void disclosureClicked();
  void screenClicked();
  void layoutSubviews() override;

 private:
  CYServerListCell(const char* reuseIdentifier, CYServerList* serverList);
  void setAccessoryButton(const char* image);

  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<CYCommonSettings> m_settings;
  ZSmartPtr<UILabel> m_serverName;
  ZSmartPtr<UILabel> m_serverAddress;
  ZSmartPtr<UIImageView> m_cloudImg;
  ZSmartPtr<CYPreviewView> m_screenshotView;
  ZSmartPtr<CYProtocolsView> m_protocolsView;
  UIWeakPtr<MCYServerListItemDelegate> m_delegate;
};

class CYServerListViewCell : public CYServerListBackCell {
 public:
  static constexpr char kClassName[] = "CYServerListViewCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerListViewCell, CYServerListBackCell>(this, name); }

  // The view may be null: the row is then empty.
  static ZSmartPtr<CYServerListViewCell> create(const char* reuseIdentifier, UIView* view);

  UIView* theView() const { return m_view.get(); }
  // The view fills the row less 10 points at the sides, 5 above and below.
  void layoutSubviews() override;

 protected:
  CYServerListViewCell(const char* reuseIdentifier, UIView* view);

 private:
  ZSmartPtr<UIView> m_view;
};

class CYServerListMessageCell final : public CYServerListViewCell {
 public:
  static constexpr char kClassName[] = "CYServerListMessageCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYServerListMessageCell, CYServerListViewCell>(this, name);
  }

  static ZSmartPtr<CYServerListMessageCell> create(const char* reuseIdentifier, const ZString* message);

  void updateMessage(const ZString* message);
  UILabel* messageLabel() const;

 private:
  CYServerListMessageCell(const char* reuseIdentifier, UILabel* label) : CYServerListViewCell(reuseIdentifier, label) {}
};

class CYClickableLabel final : public UILabel {
 public:
  static constexpr char kClassName[] = "CYClickableLabel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYClickableLabel, UILabel>(this, name); }

  static ZSmartPtr<CYClickableLabel> create();

  // The target is held weakly, as every control holds its own.
  void setTarget(UITargetAction action) { m_action = std::move(action); }
  // The touch ends here: it is not passed on.
  void touchesBegan(const UITouchSet& touches, UIEvent* event) override {}
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

 private:
  CYClickableLabel() : UILabel({}) { setUserInteractionEnabled(true); }

  std::optional<UITargetAction> m_action;
};
