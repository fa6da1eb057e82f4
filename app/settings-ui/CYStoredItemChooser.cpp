#include "app/settings-ui/CYStoredItemChooser.h"

#include "app/settings-ui/CYImages.h"
#include "app/settings-ui/CYSettingsController.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UIWeakCall.h"

namespace {

constexpr char kNoneCellID[] = "nocell";
constexpr char kRecordCellID[] = "cell";
constexpr char kAddCellID[] = "newcell";
constexpr char kCheckmarkImage[] = "checkmark.png";
constexpr char kFormKind[] = "kNetScannerModel";

// The check mark, or a clear image of its size, so every title lines up.
ZSmartPtr<UIImage> markImage(bool checked) {
  ZSmartPtr<UIImage> check = CYImages::cyImageNamed(zString(kCheckmarkImage).get());
  if (checked || !check) return check;
  return CYImages::imageWithColor(UIColor::clearColor().get(), check->size());
}

}  // namespace

CYStoredItemChooser::CYStoredItemChooser(const ZString* uid, CYServerList* serverList,
                                         ZCallback<CYServerList*>& changes, const char* addRowText,
                                         const char* addFormTitle)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_uid(uid ? zCopyAs<ZString>(uid) : nullptr),
      m_serverList(serverList),
      m_changes(changes),
      m_addRowText(addRowText),
      m_addFormTitle(addFormTitle) {}

CYStoredItemChooser::~CYStoredItemChooser() { m_changes.removeTarget(this); }

void CYStoredItemChooser::listen() {
  uiAddWeakListener(m_changes, this, [](CYStoredItemChooser* chooser, CYServerList*) {
    if (chooser->isViewLoaded()) chooser->tableView()->reloadData();
  });
}

bool CYStoredItemChooser::isRecordRow(UIIndexPath indexPath) const {
  return indexPath.section == 0 && indexPath.row >= 1 && static_cast<uint64_t>(indexPath.row) <= records()->count();
}

int64_t CYStoredItemChooser::numberOfRowsInSection(UITableView*, int64_t section) {
  return section == 0 ? static_cast<int64_t>(records()->count()) + 2 : 0;
}

ZSmartPtr<UITableViewCell> CYStoredItemChooser::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  const ZSmartPtr<ZArray> records = this->records();
  const auto count = static_cast<int64_t>(records->count());
  const char* identifier = indexPath.row == 0 ? kNoneCellID : indexPath.row <= count ? kRecordCellID : kAddCellID;
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(identifier);
  if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kDefault, identifier);
  ZSmartPtr<ZString> title;
  bool checked = false;
  UITableViewCellAccessoryType accessory = UITableViewCellAccessoryType::kNone;
  if (indexPath.row == 0) {
    title = ZString::localized("No");
    checked = !m_uid;
  } else if (indexPath.row <= count) {
    ZObject* record = records->objectAtIndexNoRetain(static_cast<uint64_t>(indexPath.row - 1));
    title = titleOf(record);
    ZSmartPtr<ZString> uid = uidOf(record);
    checked = m_uid && uid && uid->isEqual(m_uid.get());
    accessory = UITableViewCellAccessoryType::kDetailDisclosureButton;
  } else {
    title = ZString::localized(m_addRowText);
    accessory = UITableViewCellAccessoryType::kDisclosureIndicator;
  }
  cell->textLabel()->setText(title ? title.get() : zString("").get());
  cell->imageView()->setImage(markImage(checked).get());
  cell->setAccessoryType(accessory);
  return cell;
}

void CYStoredItemChooser::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  const ZSmartPtr<ZArray> records = this->records();
  const auto count = static_cast<int64_t>(records->count());
  if (indexPath.row == 0) {
    reportChoice(nullptr);
    m_uid = nullptr;
    table->reloadData();
  } else if (indexPath.row <= count) {
    m_uid = uidOf(records->objectAtIndexNoRetain(static_cast<uint64_t>(indexPath.row - 1)));
    table->reloadData();
    reportChoice(m_uid.get());
  } else if (ZSmartPtr<CYSettingsModel> record = newRecord()) {
    pushForm(record.get(), m_addFormTitle);
  }
}

void CYStoredItemChooser::accessoryButtonTappedForRowWithIndexPath(UITableView*, UIIndexPath indexPath) {
  if (!isRecordRow(indexPath)) return;
  ZObject* record = records()->objectAtIndexNoRetain(static_cast<uint64_t>(indexPath.row - 1));
  if (auto* model = zCastBorrowed<CYSettingsModel>(record)) pushForm(model, "Edit");
}

void CYStoredItemChooser::pushForm(CYSettingsModel* record, const char* title) {
  UINavigationController* navigation = navigationController();
  if (!navigation) return;
  // The form edits a copy; records are deleted by swiping, never from it.
  ZSmartPtr<CYSettingsController> form =
      CYSettingsController::create(record, zString(kFormKind).get(), nullptr, nullptr);
  if (!form) return;
  form->setTitle(ZString::localized(title).get());
  form->setShowsDeleteButton(false);
  form->setDelegate(this);
  navigation->pushViewController(form.get(), true);
}

void CYStoredItemChooser::popForm() {
  if (UINavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CYStoredItemChooser::commitEditingStyle(UITableView*, UITableViewCellEditingStyle style, UIIndexPath indexPath) {
  if (style != UITableViewCellEditingStyle::kDelete || !isRecordRow(indexPath)) return;
  ZSmartPtr<ZString> uid = uidOf(records()->objectAtIndexNoRetain(static_cast<uint64_t>(indexPath.row - 1)));
  // The row leaves the table when the server list reports the deletion.
  if (uid) deleteRecord(uid.get());
}

void CYStoredItemChooser::deleteRecord(const ZString* uid) {
  const ZSmartPtr<ZString> held(const_cast<ZString*>(uid));
  // The choice goes first, so the list the deletion reloads marks "No".
  const bool wasChosen = m_uid && m_uid->isEqual(held.get());
  if (wasChosen) m_uid = nullptr;
  remove(held.get());
  if (wasChosen) reportChoice(nullptr);
}

void CYStoredItemChooser::settingsControllerDidFinish(CYSettingsController* editor) {
  // A new record is listed but not chosen.
  save(editor->settings().get());
  if (isViewLoaded()) tableView()->reloadData();
  popForm();
}

void CYStoredItemChooser::settingsControllerDidCancel(CYSettingsController*) { popForm(); }

void CYStoredItemChooser::settingsControllerDidDelete(CYSettingsController* editor) {
  if (ZSmartPtr<ZString> uid = uidOf(editor->settings().get())) deleteRecord(uid.get());
  if (isViewLoaded()) tableView()->reloadData();
  popForm();
}
