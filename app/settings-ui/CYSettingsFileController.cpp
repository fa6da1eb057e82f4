#include "app/settings-ui/CYSettingsFileController.h"

#include <vector>

#include "app/settings-ui/CYSettingsCells.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIWeakCall.h"

namespace {

constexpr char kCellID[] = "cellId2";
constexpr double kHeaderWidth = 320;
constexpr double kTextInset = 20;
constexpr double kTextWidth = 280;

// What the user is asked to do, naming the folder the keys come from.
ZSmartPtr<UIView> headerFor(const ZString* folder) {
  ZSmartPtr<ZString> format = ZString::localized(
      "Please copy your private key into the folder %@ to import it. It can be typically found in .ssh subfolder "
      "in your home folder under the name 'id_rsa'");
  ZSmartPtr<UILabel> label = UILabel::create({kTextInset, 0, kTextWidth, 0});
  label->setText(ZString::createWithFormat(format.get(), folder).get());
  label->setBackgroundColor(UIColor::clearColor().get());
  label->setNumberOfLines(0);
  label->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  const double height = label->sizeThatFits({kTextWidth, 1e6}).height;
  label->setFrame({kTextInset, 0, kTextWidth, height});
  ZSmartPtr<UIView> header = UIView::create({0, 0, kHeaderWidth, height});
  header->addSubview(label.get());
  return header;
}

}  // namespace

CYSettingsFileController::CYSettingsFileController(const ZString* folder, const ZString* selectedFile)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_path(folder ? zCopyAs<ZString>(folder) : zString("")),
      m_file(selectedFile ? zCopyAs<ZString>(selectedFile) : nullptr) {}

ZSmartPtr<CYSettingsFileController> CYSettingsFileController::create(const ZString* title, const ZString* folder,
                                                                     const ZString* selectedFile) {
  ZSmartPtr<CYSettingsFileController> list(new CYSettingsFileController(folder, selectedFile));
  list->setTitle(title);
  list->reloadDir();
  list->watch();
  return list;
}

CYSettingsFileController::~CYSettingsFileController() {
  if (!m_fsNotificator) return;
  m_fsNotificator->stop();
  m_fsNotificator->listeners().removeTarget(this);
}

void CYSettingsFileController::watch() {
  m_fsNotificator = ZFSChangeNotificator::create();
  if (!m_fsNotificator) return;
  m_fsNotificator->setPath(m_path.get());
  uiAddWeakListener(m_fsNotificator->listeners(), this,
                    [](CYSettingsFileController* list, ZFSChangeNotificator*, ZString*) {
                      list->reloadDir();
                      if (list->isViewLoaded()) list->tableView()->reloadData();
                    });
  // A folder that cannot be watched still lists what it holds now.
  if (const int32_t result = m_fsNotificator->start(); result != 0)
    zLog("CYSettingsFileController", nullptr, kZLogLevelNotice, "folder not watched: %d", result);
}

void CYSettingsFileController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  tableView()->setTableHeaderView(headerFor(m_path.get()).get());
}

void CYSettingsFileController::reloadDir() {
  m_values = nullptr;
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  ZSmartPtr<ZMutableArray> names = manager ? manager->contentsOfDirectoryAtPath(m_path.get(), nullptr) : nullptr;
  if (!names) return;
  m_values = ZMutableArray::create();
  ZArrayIterator entries(names.get());
  while (ZSmartPtr<ZString> name = entries.nextAs<ZString>()) {
    ZSmartPtr<ZString> path = m_path->stringByAppendingPathComponent(name.get());
    bool isFolder = false;
    if (manager->fileExistsAtPath(path.get(), &isFolder) && !isFolder) m_values->addObject(path);
  }
}

int64_t CYSettingsFileController::numberOfRowsInSection(UITableView*, int64_t section) {
  if (section != 0) return 0;
  return hasFiles() ? static_cast<int64_t>(m_values->count()) : 1;
}

ZSmartPtr<UITableViewCell> CYSettingsFileController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(kCellID);
  if (!cell) cell = CYTransparentCell::create(UITableViewCellStyle::kSubtitle, kCellID);
  cell->setAccessoryType(UITableViewCellAccessoryType::kNone);
  cell->setAccessoryView(nullptr);
  if (!hasFiles()) {
    cell->textLabel()->setText(ZString::localized("No files have been found").get());
    cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
    return cell;
  }
  ZSmartPtr<ZString> path = m_values->objectAtIndexAs<ZString>(static_cast<uint64_t>(indexPath.row));
  cell->textLabel()->setText(path ? path->lastPathComponent().get() : zString("").get());
  cell->setSelectionStyle(UITableViewCellSelectionStyle::kDefault);
  if (path && m_file && path->isEqual(m_file.get())) cell->setAccessoryType(UITableViewCellAccessoryType::kCheckmark);
  return cell;
}

void CYSettingsFileController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  if (!hasFiles()) return;
  ZSmartPtr<ZString> path = m_values->objectAtIndexAs<ZString>(static_cast<uint64_t>(indexPath.row));
  if (!path) return;
  const uint64_t chosen = m_file ? m_values->indexOfObject(m_file.get()) : ZArray::kNotFound;
  if (chosen != ZArray::kNotFound) {
    if (UITableViewCell* cell = table->cellForRowAtIndexPath({0, static_cast<int64_t>(chosen)}))
      cell->setAccessoryType(UITableViewCellAccessoryType::kNone);
  }
  if (UITableViewCell* cell = table->cellForRowAtIndexPath(indexPath))
    cell->setAccessoryType(UITableViewCellAccessoryType::kCheckmark);
  if (ZSmartPtr<MCYSettingsFileControllerDelegate> delegate = this->delegate())
    delegate->fileControllerSelectedPath(this, path.get());
}

void CYSettingsFileController::resetSelection() {
  if (!isViewLoaded() || !hasFiles()) return;
  // The tap took the mark from the chosen file too; both rows show it again
  // as the chosen file has it.
  std::vector<UIIndexPath> rows;
  const UIIndexPath selected = tableView()->indexPathForSelectedRow();
  if (selected.found()) rows.push_back(selected);
  const uint64_t chosen = m_file ? m_values->indexOfObject(m_file.get()) : ZArray::kNotFound;
  if (chosen != ZArray::kNotFound && static_cast<int64_t>(chosen) != selected.row)
    rows.push_back({0, static_cast<int64_t>(chosen)});
  tableView()->reloadRowsAtIndexPaths(rows);
}
