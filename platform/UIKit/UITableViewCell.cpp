#include "platform/UIKit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIFont.h"

namespace {

// The room the editing control takes at the left while the table edits, the
// reorder control's at the right, and the built-in accessories' sizes.
constexpr double kEditingControlWidth = 38;
constexpr double kReorderControlWidth = 38;
constexpr ZSize kChevronSize{8, 13};
constexpr ZSize kCheckmarkSize{14, 11};
constexpr ZSize kDetailButtonSize{22, 22};
constexpr double kLabelGap = 8;
constexpr double kSubtitleFontSize = 12;

}  // namespace

ZSmartPtr<UITableViewCell> UITableViewCell::create(UITableViewCellStyle style, const char* reuseIdentifier) {
  return ZSmartPtr<UITableViewCell>(new UITableViewCell(style, reuseIdentifier));
}

UITableViewCell::UITableViewCell(UITableViewCellStyle style, const char* reuseIdentifier)
    : UIView({0, 0, 320, kDefaultHeight}),
      m_style(style),
      m_reuseIdentifier(reuseIdentifier ? reuseIdentifier : ""),
      m_contentView(UIView::create({0, 0, 320, kDefaultHeight})),
      m_textLabel(UILabel::create()),
      m_imageView(UIImageView::createWithImage(nullptr)) {
  setBackgroundColor(UIColor::secondarySystemGroupedBackgroundColor().get());
  addSubview(m_contentView.get());
  m_contentView->addSubview(m_imageView.get());
  m_contentView->addSubview(m_textLabel.get());
  if (style != UITableViewCellStyle::kDefault) {
    m_detailTextLabel = UILabel::create();
    m_detailTextLabel->setTextColor(UIColor::secondaryLabelColor().get());
    if (style == UITableViewCellStyle::kSubtitle)
      m_detailTextLabel->setFont(UIFont::systemFontOfSize(kSubtitleFontSize).get());
    if (style == UITableViewCellStyle::kValue1) m_detailTextLabel->setTextAlignment(UITextAlignment::kRight);
    m_contentView->addSubview(m_detailTextLabel.get());
  }
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
  m_accessoryType = type;
  setNeedsLayout();
}

void UITableViewCell::setEditingAccessoryType(UITableViewCellAccessoryType type) {
  m_editingAccessoryType = type;
  setNeedsLayout();
}

void UITableViewCell::setAccessoryView(UIView* view) {
  if (m_accessoryView.get() == view) return;
  if (m_accessoryView) m_accessoryView->removeFromSuperview();
  m_accessoryView.reset(view);
  if (view) addSubview(view);
  setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(UIView* view) { m_selectedBackgroundView.reset(view); }

void UITableViewCell::setSelected(bool selected, bool) { m_selected = selected; }

void UITableViewCell::setHighlighted(bool highlighted, bool) { m_highlighted = highlighted; }

void UITableViewCell::setEditing(bool editing, bool) {
  if (m_editing == editing) return;
  m_editing = editing;
  setNeedsLayout();
}

void UITableViewCell::setShowsReorderControl(bool shows) {
  m_showsReorderControl = shows;
  setNeedsLayout();
}

void UITableViewCell::setShouldIndentWhileEditing(bool indent) {
  m_indentWhileEditing = indent;
  setNeedsLayout();
}

void UITableViewCell::setIndentationLevel(int64_t level) {
  m_indentationLevel = std::max<int64_t>(level, 0);
  setNeedsLayout();
}

void UITableViewCell::setIndentationWidth(double width) {
  m_indentationWidth = std::max(width, 0.0);
  setNeedsLayout();
}

void UITableViewCell::setEditingStyle(UITableViewCellEditingStyle style) {
  m_editingStyle = style;
  setNeedsLayout();
}

void UITableViewCell::setTableIndentsWhileEditing(bool indents) {
  m_tableIndents = indents;
  setNeedsLayout();
}

void UITableViewCell::setReorderAllowed(bool allowed) {
  m_reorderAllowed = allowed;
  setNeedsLayout();
}

void UITableViewCell::prepareForReuse() {
  m_selected = false;
  m_highlighted = false;
  setAlpha(1);
}

void UITableViewCell::addConstraint(NSLayoutConstraint* constraint) {
  m_constraints.emplace_back(constraint);
  setNeedsLayout();
}

void UITableViewCell::updateConstraintsIfNeeded() {
  if (!m_needsUpdateConstraints) return;
  m_needsUpdateConstraints = false;
  updateConstraints();
}

ZSize UITableViewCell::builtInAccessorySize() const {
  switch (shownAccessoryType()) {
    case UITableViewCellAccessoryType::kDisclosureIndicator: return kChevronSize;
    case UITableViewCellAccessoryType::kCheckmark: return kCheckmarkSize;
    case UITableViewCellAccessoryType::kDetailButton: return kDetailButtonSize;
    case UITableViewCellAccessoryType::kDetailDisclosureButton:
      return {kDetailButtonSize.width + kLabelGap + kChevronSize.width, kDetailButtonSize.height};
    case UITableViewCellAccessoryType::kNone: return {};
  }
  return {};
}

bool UITableViewCell::hasAccessory() const {
  // The platform hides the accessory while the reorder control shows.
  return !showsReorderControlNow() && (m_accessoryView || shownAccessoryType() != UITableViewCellAccessoryType::kNone);
}

ZRect UITableViewCell::accessoryRect() const {
  if (!hasAccessory()) return {};
  const ZSize size =
      m_accessoryView ? ZSize{m_accessoryView->frame().width, m_accessoryView->frame().height} : builtInAccessorySize();
  const ZRect b = bounds();
  return {b.width - kMargin - size.width, std::round((b.height - size.height) / 2), size.width, size.height};
}

double UITableViewCell::leadingInset() const {
  double inset = m_indentationLevel * m_indentationWidth;
  if (m_editing && m_indentWhileEditing && m_tableIndents && m_editingStyle != UITableViewCellEditingStyle::kNone)
    inset += kEditingControlWidth;
  return inset;
}

void UITableViewCell::layoutSubviews() {
  const ZRect b = bounds();
  const double left = leadingInset();
  double right = b.width;
  if (showsReorderControlNow()) right -= kReorderControlWidth;
  if (hasAccessory()) right = accessoryRect().x - kLabelGap;
  m_contentView->setFrame({left, 0, std::max(0.0, right - left), b.height});
  if (m_accessoryView) {
    m_accessoryView->setHidden(!hasAccessory());
    const ZRect place = accessoryRect();
    m_accessoryView->setFrame({place.x, place.y, m_accessoryView->frame().width, m_accessoryView->frame().height});
  }
  layoutLabels();
  applyConstraints();
}

void UITableViewCell::layoutLabels() {
  const ZRect content = m_contentView->bounds();
  double x = kMargin;
  if (UIImage* image = m_imageView->image()) {
    const ZSize size = image->size();
    const double high = std::min(size.height, content.height);
    m_imageView->setFrame({x, std::round((content.height - high) / 2), size.width, high});
    m_imageView->setHidden(false);
    x += size.width + kMargin;
  } else {
    m_imageView->setHidden(true);
  }
  const double end = content.width - kMargin;
  const ZSize title = m_textLabel->sizeThatFits({});
  const ZSize detail = m_detailTextLabel ? m_detailTextLabel->sizeThatFits({}) : ZSize{};
  const bool hasDetail = m_detailTextLabel && m_detailTextLabel->text()->length() > 0;
  switch (m_style) {
    case UITableViewCellStyle::kSubtitle: {
      const double total = title.height + (hasDetail ? detail.height : 0);
      const double top = std::round((content.height - total) / 2);
      m_textLabel->setFrame({x, top, std::max(0.0, std::min(title.width, end - x)), title.height});
      m_detailTextLabel->setFrame(
          {x, top + title.height, std::max(0.0, std::min(detail.width, end - x)), detail.height});
      break;
    }
    case UITableViewCellStyle::kValue1:
    case UITableViewCellStyle::kValue2: {
      // The title keeps its width first; the detail takes what is left.
      const double titleWidth = std::max(0.0, std::min(title.width, end - x));
      m_textLabel->setFrame({x, std::round((content.height - title.height) / 2), titleWidth, title.height});
      const double detailLeft = x + titleWidth + kLabelGap;
      const double detailWidth = std::max(0.0, std::min(detail.width, end - detailLeft));
      m_detailTextLabel->setFrame(
          {end - detailWidth, std::round((content.height - detail.height) / 2), detailWidth, detail.height});
      break;
    }
    case UITableViewCellStyle::kDefault:
      m_textLabel->setFrame({x, std::round((content.height - title.height) / 2), std::max(0.0, end - x), title.height});
      break;
  }
}

void UITableViewCell::applyConstraints() {
  const ZRect content = m_contentView->bounds();
  for (const ZSmartPtr<NSLayoutConstraint>& constraint : m_constraints) {
    const ZSmartPtr<UIView> item = constraint->item();
    if (!item || constraint->attribute() == NSLayoutAttribute::kHeight) continue;
    const ZSmartPtr<UIView> other = constraint->other();
    if (other.get() != m_contentView.get()) continue;
    ZRect f = item->frame();
    const double c = constraint->constant();
    switch (constraint->attribute()) {
      case NSLayoutAttribute::kLeft:
        f.width += f.x - (content.x + c);
        f.x = content.x + c;
        break;
      case NSLayoutAttribute::kRight: f.width = content.x + content.width + c - f.x; break;
      case NSLayoutAttribute::kTop:
        f.height += f.y - (content.y + c);
        f.y = content.y + c;
        break;
      case NSLayoutAttribute::kBottom: f.height = content.y + content.height + c - f.y; break;
      case NSLayoutAttribute::kHeight: break;
    }
    item->setFrame({f.x, f.y, std::max(0.0, f.width), std::max(0.0, f.height)});
  }
}

double UITableViewCell::constrainedHeight(double contentWidth) const {
  double height = 0;
  for (const ZSmartPtr<NSLayoutConstraint>& top : m_constraints) {
    const ZSmartPtr<UIView> item = top->item();
    if (!item || top->attribute() != NSLayoutAttribute::kTop || top->other().get() != m_contentView.get()) continue;
    // A view pinned at the top and the bottom sets the content's height: its
    // own fitted height, at least its minimum, plus the edges' constants.
    double bottomConstant = 0;
    bool pinnedBottom = false;
    double atLeast = 0;
    for (const ZSmartPtr<NSLayoutConstraint>& other : m_constraints) {
      if (other->item() != item) continue;
      if (other->attribute() == NSLayoutAttribute::kBottom && other->other().get() == m_contentView.get()) {
        pinnedBottom = true;
        bottomConstant = other->constant();
      }
      if (other->attribute() == NSLayoutAttribute::kHeight) atLeast = std::max(atLeast, other->constant());
    }
    if (!pinnedBottom) continue;
    const double fitted = item->sizeThatFits({contentWidth, 0}).height;
    height = std::max(height, std::max(fitted, atLeast) + top->constant() - bottomConstant);
  }
  return height;
}

ZSize UITableViewCell::sizeThatFits(const ZSize& size) const {
  const double constrained = constrainedHeight(m_contentView->bounds().width);
  return {size.width, constrained > 0 ? std::ceil(constrained) : kDefaultHeight};
}

void UITableViewCell::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  const bool showsSelection = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyle::kNone;
  if (showsSelection && !m_selectedBackgroundView) context.fillRect(b, UIColor::systemFillColor().get());
  if (showsSelection && m_selectedBackgroundView) context.fillRect(b, m_selectedBackgroundView->backgroundColor());
  // The separator under the row, from the text's margin to the edge.
  context.drawLine({kMargin, b.height - 0.25}, {b.width, b.height - 0.25}, 0.5, UIColor::separatorColor().get());
  const ZSmartPtr<UIColor> grey = UIColor::systemGrayColor();
  const ZSmartPtr<UIColor> blue = UIColor::systemBlueColor();
  if (!m_accessoryView && hasAccessory()) {
    const ZRect a = accessoryRect();
    const UITableViewCellAccessoryType shown = shownAccessoryType();
    const bool chevron = shown == UITableViewCellAccessoryType::kDisclosureIndicator ||
                         shown == UITableViewCellAccessoryType::kDetailDisclosureButton;
    if (chevron) {
      const double x = a.x + a.width - kChevronSize.width;
      context.drawLine({x, a.y + (a.height - kChevronSize.height) / 2}, {x + kChevronSize.width, b.height / 2}, 2,
                       grey.get());
      context.drawLine({x + kChevronSize.width, b.height / 2}, {x, a.y + (a.height + kChevronSize.height) / 2}, 2,
                       grey.get());
    }
    if (shown == UITableViewCellAccessoryType::kCheckmark) {
      context.drawLine({a.x, a.y + a.height / 2}, {a.x + a.width / 3, a.y + a.height}, 2, blue.get());
      context.drawLine({a.x + a.width / 3, a.y + a.height}, {a.x + a.width, a.y}, 2, blue.get());
    }
    if (shown == UITableViewCellAccessoryType::kDetailButton ||
        shown == UITableViewCellAccessoryType::kDetailDisclosureButton)
      context.strokeRoundedRect({a.x, a.y, kDetailButtonSize.width, kDetailButtonSize.height},
                                kDetailButtonSize.width / 2, 1.5, blue.get());
  }
  if (showsReorderControlNow()) {
    const double x = b.width - kReorderControlWidth + 10;
    for (int line = -1; line <= 1; ++line)
      context.drawLine({x, b.height / 2 + line * 5}, {x + 18, b.height / 2 + line * 5}, 1.5, grey.get());
  }
}
