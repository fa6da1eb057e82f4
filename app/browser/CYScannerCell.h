#pragma once
// The row that stands for one computer list in the panel and the groups
// screen: the cloud account with its status line, Quick Connect, the
// computers nearby, or one group of stored computers, each with its icon,
// and a counter badge when the list holds computers.

#include <cstdint>

#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UITableViewCell.h"

class CYNetScannerView;
class CYStretchedImageView;

// A white number on a picture stretched sideways from its middle; never
// narrower than the picture.
class CYScannerCellCounterView final : public UIImageView {
 public:
  static constexpr char kClassName[] = "CYScannerCellCounterView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYScannerCellCounterView, UIImageView>(this, name); }

  // The flag is kept for the callers; the badge has one colour.
  static ZSmartPtr<CYScannerCellCounterView> create(bool colored);

  void updateCounter(int32_t count);
  UILabel* label() const { return m_counterLabel.get(); }
  CYStretchedImageView* background() const { return m_background.get(); }
  double minimumWidth() const { return m_minWidth; }

 private:
  CYScannerCellCounterView();

  ZSmartPtr<CYStretchedImageView> m_background;
  ZSmartPtr<UILabel> m_counterLabel;
  double m_minWidth = 0;
  double m_height = 0;
};

class CYScannerCell final : public UITableViewCell {
 public:
  static constexpr char kClassName[] = "CYScannerCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYScannerCell, UITableViewCell>(this, name); }

  // The kinds of list a row stands for.
  static constexpr int32_t kKindCloud = 0;
  static constexpr int32_t kKindQuickConnect = 1;
  static constexpr int32_t kKindNearby = 2;
  static constexpr int32_t kKindGroup = 3;

  static ZSmartPtr<CYScannerCell> create(const char* reuseIdentifier);

  // Fills the row for the kind; the view (may be null) gives the group's
  // scanner and the number of computers. An unknown kind leaves the texts
  // and drops the icon.
  void setScannerKind(int32_t kind, CYNetScannerView* view);
  int32_t scannerKind() const { return m_scannerKind; }
  // The cloud row's status line, shown at once when the row is the cloud's.
  void setAccountStatus(const ZString* status);
  // The badge, or null when the list is empty.
  CYScannerCellCounterView* counter() const;

 private:
  explicit CYScannerCell(const char* reuseIdentifier)
      : UITableViewCell(UITableViewCellStyle::kSubtitle, reuseIdentifier) {}

  int32_t m_scannerKind = -1;
  ZSmartPtr<ZString> m_accountStatus;
};
