#pragma once
// A row of a table: a content view holding the title, the detail (value-1,
// value-2 and subtitle styles) and an image, an accessory at the right edge
// (a built-in kind or a view of the owner's), the selection look, and while
// the table edits a reorder control at the right and an indentation at the
// left. A reused cell gets prepareForReuse before the data source fills it
// again; that leaves its content to the data source, as the platform does.

#include <string>
#include <vector>

#include "platform/UIKit/NSLayoutConstraint.h"
#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"

enum class UITableViewCellStyle : int32_t { kDefault = 0, kValue1 = 1, kValue2 = 2, kSubtitle = 3 };
enum class UITableViewCellAccessoryType : int32_t {
  kNone = 0,
  kDisclosureIndicator = 1,
  kDetailDisclosureButton = 2,
  kCheckmark = 3,
  kDetailButton = 4
};
enum class UITableViewCellSelectionStyle : int32_t { kNone = 0, kBlue = 1, kGray = 2, kDefault = 3 };
enum class UITableViewCellEditingStyle : int32_t { kNone = 0, kDelete = 1, kInsert = 2 };

class UITableViewCell : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UITableViewCell";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITableViewCell, UIView>(this, name); }

  static constexpr double kDefaultHeight = 44;
  static constexpr double kMargin = 15;

  static ZSmartPtr<UITableViewCell> create(UITableViewCellStyle style, const char* reuseIdentifier);

  UITableViewCellStyle style() const { return m_style; }
  const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

  UIView* contentView() const { return m_contentView.get(); }
  UILabel* textLabel() const { return m_textLabel.get(); }
  // Null in the default style.
  UILabel* detailTextLabel() const { return m_detailTextLabel.get(); }
  UIImageView* imageView() const { return m_imageView.get(); }

  UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
  void setAccessoryType(UITableViewCellAccessoryType type);
  // The built-in accessory while the table edits, in place of accessoryType.
  UITableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
  void setEditingAccessoryType(UITableViewCellAccessoryType type);
  // The built-in accessory on show: the editing one while editing.
  UITableViewCellAccessoryType shownAccessoryType() const {
    return m_editing ? m_editingAccessoryType : m_accessoryType;
  }
  // Shown instead of the accessory type when set.
  UIView* accessoryView() const { return m_accessoryView.get(); }
  void setAccessoryView(UIView* view);
  UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
  void setSelectionStyle(UITableViewCellSelectionStyle style) { m_selectionStyle = style; }
  // Shown over the background while selected; null: the selection colour.
  UIView* selectedBackgroundView() const { return m_selectedBackgroundView.get(); }
  void setSelectedBackgroundView(UIView* view);

  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return m_highlighted; }
  virtual void setHighlighted(bool highlighted, bool animated = false);

  bool isEditing() const { return m_editing; }
  virtual void setEditing(bool editing, bool animated = false);
  bool showsReorderControl() const { return m_showsReorderControl; }
  void setShowsReorderControl(bool shows);
  bool shouldIndentWhileEditing() const { return m_indentWhileEditing; }
  void setShouldIndentWhileEditing(bool indent);
  int64_t indentationLevel() const { return m_indentationLevel; }
  void setIndentationLevel(int64_t level);
  double indentationWidth() const { return m_indentationWidth; }
  void setIndentationWidth(double width);

  // What the table sets while it edits: the editing control's kind, whether
  // its delegate lets the row indent (it indents only when the cell also
  // does) and whether the reorder control shows (its data source can move
  // the row).
  void setEditingStyle(UITableViewCellEditingStyle style);
  void setTableIndentsWhileEditing(bool indents);
  UITableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
  void setReorderAllowed(bool allowed);
  // Whether the reorder control shows now.
  bool showsReorderControlNow() const { return m_editing && m_showsReorderControl && m_reorderAllowed; }

  // Resets the selection, highlight and editing state before reuse.
  virtual void prepareForReuse();

  // Constraints between views of the content view, kept by the cell and
  // applied in its layout; an update is asked for by setNeedsUpdateConstraints
  // and runs before the table measures or lays the cell out.
  void addConstraint(NSLayoutConstraint* constraint);
  const std::vector<ZSmartPtr<NSLayoutConstraint>>& constraints() const { return m_constraints; }
  void setNeedsUpdateConstraints() { m_needsUpdateConstraints = true; }
  void updateConstraintsIfNeeded();
  virtual void updateConstraints() {}

  // Where the built-in accessory or the accessory view sits, in the cell's
  // coordinates; zero without one.
  ZRect accessoryRect() const;
  bool hasAccessory() const;

  void layoutSubviews() override;
  // The height the content asks for at that width: the tallest of the
  // default height and what the content view's constraints give.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 protected:
  UITableViewCell(UITableViewCellStyle style, const char* reuseIdentifier);

 private:
  ZSize builtInAccessorySize() const;
  double leadingInset() const;
  void layoutLabels();
  void applyConstraints();
  // The content view's height the constraints ask for; 0 without any that
  // pin a view from top to bottom.
  double constrainedHeight(double contentWidth) const;

  const UITableViewCellStyle m_style;
  const std::string m_reuseIdentifier;
  ZSmartPtr<UIView> m_contentView;
  ZSmartPtr<UILabel> m_textLabel;
  ZSmartPtr<UILabel> m_detailTextLabel;
  ZSmartPtr<UIImageView> m_imageView;
  ZSmartPtr<UIView> m_accessoryView;
  ZSmartPtr<UIView> m_selectedBackgroundView;
  std::vector<ZSmartPtr<NSLayoutConstraint>> m_constraints;
  UITableViewCellAccessoryType m_accessoryType = UITableViewCellAccessoryType::kNone;
  UITableViewCellAccessoryType m_editingAccessoryType = UITableViewCellAccessoryType::kNone;
  UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyle::kDefault;
  UITableViewCellEditingStyle m_editingStyle = UITableViewCellEditingStyle::kNone;
  int64_t m_indentationLevel = 0;
  double m_indentationWidth = 10;
  bool m_selected = false;
  bool m_highlighted = false;
  bool m_editing = false;
  bool m_showsReorderControl = false;
  bool m_reorderAllowed = false;
  bool m_indentWhileEditing = true;
  bool m_tableIndents = true;
  bool m_needsUpdateConstraints = false;
};
