#include "app/settings-ui/CYSettingsMultiSelectController.h"

#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UINavigationItem.h"

namespace {

constexpr char kCellID[] = "cellId2";

// An entry's id and flag; a malformed entry reads as no id, off.
ZSmartPtr<ZString> idOf(ZArray* entry) { return entry ? entry->objectAtIndexAs<ZString>(0) : nullptr; }
bool isOn(ZArray* entry) {
  ZSmartPtr<ZNumber> on = entry ? entry->objectAtIndexAs<ZNumber>(1) : nullptr;
  return on && on->boolValue();
}

}  // namespace

CYSettingsMultiSelectController::CYSettingsMultiSelectController(const ZArray* values)
    : UITableViewController(UITableViewStyle::kGrouped), m_values(ZMutableArray::createWithArray(values)) {}

ZSmartPtr<CYSettingsMultiSelectController> CYSettingsMultiSelectController::create(const ZString* title,
                                                                                   const ZArray* values) {
  ZSmartPtr<CYSettingsMultiSelectController> list(new CYSettingsMultiSelectController(values));
  list->setTitle(title);
  list->navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemDone, UITargetAction::make(list.get(), &CYSettingsMultiSelectController::done, "done:"))
          .get());
  return list;
}

void CYSettingsMultiSelectController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  setEditing(true, false);
}

int64_t CYSettingsMultiSelectController::numberOfRowsInSection(UITableView*, int64_t section) {
  return section == 0 ? static_cast<int64_t>(m_values->count()) : 0;
}

ZSmartPtr<UITableViewCell> CYSettingsMultiSelectController::cellForRowAtIndexPath(UITableView* table,
                                                                                  UIIndexPath indexPath) {
  ZSmartPtr<UITableViewCell> reused = table->dequeueReusableCellWithIdentifier(kCellID);
  ZSmartPtr<CYMultiCell> cell = zCast<CYMultiCell>(reused);
  if (!cell) {
    cell = CYMultiCell::create(kCellID, indexPath.row);
    cell->theSwitch()->addTarget(this, &CYSettingsMultiSelectController::switchToggle,
                                 "switchToggle:", kUIControlEventValueChanged);
  }
  ZArray* entry = zCastBorrowed<ZArray>(m_values->objectAtIndexNoRetain(static_cast<uint64_t>(indexPath.row)));
  ZSmartPtr<ZString> label = CYSettingsSections::translateKey(idOf(entry).get());
  cell->textLabel()->setText(label ? label.get() : zString("").get());
  cell->theSwitch()->setOn(isOn(entry));
  cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
  cell->setShowsReorderControl(true);
  return cell;
}

void CYSettingsMultiSelectController::moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) {
  const uint64_t count = m_values->count();
  const auto source = static_cast<uint64_t>(from.row);
  const auto target = static_cast<uint64_t>(to.row);
  if (source >= count || target >= count) return;
  ZSmartPtr<ZObject> entry = m_values->objectAtIndex(source);
  m_values->removeObjectAtIndex(source);
  m_values->insertObjectAtIndex(entry.get(), target);
}

void CYSettingsMultiSelectController::switchToggle(UISwitch* control) {
  // The row that holds the switch now, wherever the row was first made.
  UITableView* table = tableView();
  for (UITableViewCell* cell : table->visibleCells()) {
    auto* multi = zCastBorrowed<CYMultiCell>(cell);
    if (!multi || multi->theSwitch() != control) continue;
    const UIIndexPath path = table->indexPathForCell(cell);
    const auto row = static_cast<uint64_t>(path.row);
    if (path.row < 0 || row >= m_values->count()) return;
    ZArray* entry = zCastBorrowed<ZArray>(m_values->objectAtIndexNoRetain(row));
    ZSmartPtr<ZString> id = idOf(entry);
    // An entry without an id has nothing to switch.
    if (!id) return;
    ZSmartPtr<ZNumber> on = control->isOn() ? ZNumber::trueNumber() : ZNumber::falseNumber();
    m_values->replaceObjectAtIndexWithObject(row, ZArray::createWithObjects(id, on).get());
    return;
  }
}

void CYSettingsMultiSelectController::done(UIBarButtonItem*) {
  if (ZSmartPtr<MCYSettingsMultiSelectControllerDelegate> delegate = this->delegate()) {
    delegate->selectControllerDidFinish(this, m_values.get());
  }
}
