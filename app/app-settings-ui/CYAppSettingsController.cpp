#include "app/app-settings-ui/CYAppSettingsController.h"

#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<ZArray> localizedTitles(std::initializer_list<const char*> texts) {
  const ZSmartPtr<ZMutableArray> titles = ZMutableArray::create();
  for (const char* text : texts) titles->addObject(ZString::localized(text, "").get());
  return titles;
}

}  // namespace

ZSmartPtr<CYAppSettingsController> CYAppSettingsController::create(CYServerList* serverList) {
  return ZSmartPtr<CYAppSettingsController>(new CYAppSettingsController(serverList));
}

CYAppSettingsController::CYAppSettingsController(CYServerList* serverList)
    : UITableViewController(UITableViewStyle::kGrouped), m_serverList(serverList) {
  setTitle(ZString::localized("Settings", "").get());
}

ZSmartPtr<ZArray> CYAppSettingsController::sortModeTitles() {
  return localizedTitles({"Name", "Address", "Online status"});
}

ZSmartPtr<ZArray> CYAppSettingsController::sortModeTitlesInet() {
  return localizedTitles({"Name", "Computer ID", "Online status"});
}

ZSmartPtr<ZArray> CYAppSettingsController::sortModeValues() {
  const ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  for (int32_t mode = 0; mode < 3; ++mode) values->addObject(ZNumber::numberWithInt(mode).get());
  return values;
}
