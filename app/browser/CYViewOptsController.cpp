#include "app/browser/CYViewOptsController.h"

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UINavigationItem.h"

namespace {

constexpr int64_t kSortSection = 0;
constexpr int64_t kModeSection = 1;
constexpr int64_t kListSegment = 0;
constexpr int64_t kGridSegment = 1;

void showCheck(UITableViewCell* cell, bool checked) {
  if (cell)
    cell->setAccessoryType(checked ? UITableViewCellAccessoryType::kCheckmark : UITableViewCellAccessoryType::kNone);
}

}  // namespace

CYViewOptsController::CYViewOptsController(const ZArray* sortTitles, const ZArray* sortValues, int64_t sortIndex,
                                           bool isList)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_sortTitles(sortTitles ? zCopyAs<ZArray>(sortTitles) : ZArray::create()),
      m_sortValues(sortValues ? zCopyAs<ZArray>(sortValues) : ZArray::create()),
      m_sortIndex(sortIndex),
      m_isList(isList) {}

ZSmartPtr<CYViewOptsController> CYViewOptsController::create(const ZArray* sortTitles, const ZArray* sortValues,
                                                             int64_t sortIndex, bool isList) {
  ZSmartPtr<CYViewOptsController> controller(new CYViewOptsController(sortTitles, sortValues, sortIndex, isList));
  controller->setTitle(ZString::localized("View").get());
  controller->navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemDone,
          UITargetAction::make(controller.get(), &CYViewOptsController::viewDoneClicked, "viewDoneClicked:"))
          .get());
  return controller;
}

int64_t CYViewOptsController::numberOfRowsInSection(UITableView*, int64_t section) {
  if (section == kSortSection) return kSortRows;
  return section == kModeSection ? 1 : 0;
}

ZSmartPtr<ZString> CYViewOptsController::titleForHeaderInSection(UITableView*, int64_t section) {
  if (section == kSortSection) return ZString::localized("Sort");
  return section == kModeSection ? ZString::localized("View") : nullptr;
}

ZSmartPtr<UITableViewCell> CYViewOptsController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  ZSmartPtr<UITableViewCell> cell;
  if (indexPath.section == kSortSection) {
    cell = table->dequeueReusableCellWithIdentifier(kSortCellID);
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kDefault, kSortCellID);
    const uint64_t row = static_cast<uint64_t>(indexPath.row);
    // A caller that passes fewer titles than rows gets blank rows.
    ZSmartPtr<ZString> title = row < m_sortTitles->count() ? m_sortTitles->objectAtIndexAs<ZString>(row) : nullptr;
    cell->textLabel()->setText(title ? title.get() : zString("").get());
    showCheck(cell.get(), indexPath.row == m_sortIndex);
  } else if (indexPath.section == kModeSection && indexPath.row == 0) {
    cell = table->dequeueReusableCellWithIdentifier(kModeCellID);
    if (!cell) {
      // A reused row keeps its control and the segment the user left it at.
      cell = UITableViewCell::create(UITableViewCellStyle::kDefault, kModeCellID);
      ZSmartPtr<UISegmentedControl> control =
          UISegmentedControl::create({ZString::localized("List"), ZString::localized("Grid")});
      control->setSelectedSegmentIndex(m_isList ? kListSegment : kGridSegment);
      control->addTarget(this, &CYViewOptsController::segmentedAction, "segmentedAction:", kUIControlEventValueChanged);
      cell->setAccessoryView(control.get());
    }
    cell->textLabel()->setText(ZString::localized("Mode").get());
  }
  if (cell) cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
  return cell;
}

void CYViewOptsController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  // The mode row is not a sort order: a tap beside its control changes
  // nothing.
  if (indexPath.section != kSortSection) return;
  showCheck(table->cellForRowAtIndexPath({kSortSection, m_sortIndex}), false);
  showCheck(table->cellForRowAtIndexPath(indexPath), true);
  m_sortIndex = indexPath.row;
  if (ZSmartPtr<MCYViewOptsControllerDelegate> delegate = this->delegate())
    delegate->optsControllerSortChanged(this, indexPath.row);
}

void CYViewOptsController::segmentedAction(UISegmentedControl* control) {
  m_isList = control->selectedSegmentIndex() == kListSegment;
  if (ZSmartPtr<MCYViewOptsControllerDelegate> delegate = this->delegate())
    delegate->optsControllerModeChanged(this, m_isList);
}

void CYViewOptsController::viewDoneClicked(UIObject*) { dismissViewControllerAnimated(true, nullptr); }
