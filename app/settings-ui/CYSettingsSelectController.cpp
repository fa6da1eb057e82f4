#include "app/settings-ui/CYSettingsSelectController.h"

#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsSections.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kCellID[] = "cellId2";

void showCheck(UITableViewCell* cell, bool checked) {
  if (!cell) return;
  cell->setAccessoryType(checked ? UITableViewCellAccessoryType::kCheckmark : UITableViewCellAccessoryType::kNone);
  if (!checked) cell->setAccessoryView(nullptr);
}

}  // namespace

CYSettingsSelectController::CYSettingsSelectController(const ZString* key, const ZArray* values, const ZArray* titles,
                                                       uint64_t selected, bool applyStyle)
    : UITableViewController(applyStyle ? UITableViewStyle::kGrouped : UITableViewStyle::kPlain),
      m_key(key ? zCopyAs<ZString>(key) : nullptr),
      m_values(values ? zCopyAs<ZArray>(values) : ZArray::create()),
      m_titles(titles ? zCopyAs<ZArray>(titles) : nullptr),
      m_selectedIndex(selected),
      m_applyStyle(applyStyle) {}

ZSmartPtr<CYSettingsSelectController> CYSettingsSelectController::create(const ZString* title, const ZString* key,
                                                                         const ZArray* values, const ZArray* titles,
                                                                         uint64_t defaultIndex, bool applyStyle) {
  const uint64_t selected = defaultIndex == ZArray::kNotFound ? 0 : defaultIndex;
  ZSmartPtr<CYSettingsSelectController> list(new CYSettingsSelectController(key, values, titles, selected, applyStyle));
  list->setTitle(title);
  return list;
}

int64_t CYSettingsSelectController::numberOfRowsInSection(UITableView*, int64_t section) {
  return section == 0 ? static_cast<int64_t>(m_values->count()) : 0;
}

ZSmartPtr<UITableViewCell> CYSettingsSelectController::cellForRowAtIndexPath(UITableView* table,
                                                                             UIIndexPath indexPath) {
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(kCellID);
  if (!cell) {
    cell = m_applyStyle
               ? ZSmartPtr<UITableViewCell>(CYTransparentCell::create(UITableViewCellStyle::kSubtitle, kCellID))
               : UITableViewCell::create(UITableViewCellStyle::kDefault, kCellID);
  }
  const uint64_t row = static_cast<uint64_t>(indexPath.row);
  ZSmartPtr<ZString> title = m_titles ? m_titles->objectAtIndexAs<ZString>(row) : nullptr;
  if (!m_titles) title = CYSettingsSections::translateKey(m_values->objectAtIndexAs<ZString>(row).get());
  cell->textLabel()->setText(title ? title.get() : zString("").get());
  showCheck(cell.get(), row == m_selectedIndex);
  return cell;
}

void CYSettingsSelectController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  const uint64_t row = static_cast<uint64_t>(indexPath.row);
  if (row >= m_values->count()) return;
  showCheck(table->cellForRowAtIndexPath({0, static_cast<int64_t>(m_selectedIndex)}), false);
  showCheck(table->cellForRowAtIndexPath(indexPath), true);
  m_selectedIndex = row;
  if (ZSmartPtr<MCYSettingsSelectControllerDelegate> delegate = this->delegate()) {
    delegate->selectControllerSelectedValue(this, m_values->objectAtIndex(row).get());
  }
}
