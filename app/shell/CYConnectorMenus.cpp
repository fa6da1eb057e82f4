// The connector's context menus and the new window they open.

#include "app/shell/CYAppIdentity.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYConnectorSupport.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UIApplication.h"

using cy_connector::isText;
using cy_connector::localized;

namespace {

constexpr char kOpenInNewWindow[] = "Open in new window";
constexpr char kIsSubsettingKey[] = "settings.isSubsetting";

ZSmartPtr<UIMenu> inlineMenu(const char* title, std::vector<ZSmartPtr<UIMenuElement>> children) {
  return UIMenu::create(title ? localized(title).get() : nullptr, kUIMenuOptionsDisplayInline, std::move(children));
}

}  // namespace

ZSmartPtr<UIMenu> CYConnector::menuForSettings(UIViewController* list, CYCommonSettings* settings,
                                               CYNetScanner* scanner) {
  if (!settings) return nullptr;
  std::vector<ZSmartPtr<UIMenuElement>> children;
  if (ZSmartPtr<UIMenu> connect = connectMenu(settings)) children.emplace_back(std::move(connect));
  if (!scanner || !scanner->isDiscoveryScanner()) {
    const UIWeakPtr<CYConnector> weak(this);
    const UIWeakPtr<UIViewController> weakList(list);
    const ZSmartPtr<CYCommonSettings> entry(settings);
    const ZSmartPtr<CYNetScanner> heldScanner(scanner);
    ZSmartPtr<UIAction> edit = UIAction::create(localized("Edit").get(), [=](UIAction*) {
      const ZSmartPtr<CYConnector> self = weak.lock();
      if (self) self->serverDisclosureClicked(weakList.lock().get(), entry.get(), heldScanner.get());
    });
    ZSmartPtr<UIAction> remove = UIAction::create(localized("Delete").get(), [=](UIAction*) {
      const ZSmartPtr<CYConnector> self = weak.lock();
      if (self) self->askDelete(entry.get(), weakList.lock().get());
    });
    remove->setAttributes(kUIMenuElementAttributesDestructive);
    children.emplace_back(UIMenu::create(nullptr, kUIMenuOptionsDisplayInline, {edit, remove}));
  }
  return UIMenu::create(localized(kOpenInNewWindow).get(), 0, std::move(children));
}

ZSmartPtr<UIMenu> CYConnector::connectMenu(CYCommonSettings* settings) {
  if (!isStored(settings)) {
    if (const ZSmartPtr<CYCommonSettings> twin = storedTwin(settings)) return connectMenu(twin.get());
    return menuWithConnectionType(settings);
  }
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  if (!record) return menuWithConnectionType(settings);
  if (isText(record->connectionType().get(), RFBServerSettings::kConnectionTypeCYP)) return rcOrFtMenu(record);
  return menuWithSingleType(record);
}

ZSmartPtr<UIMenu> CYConnector::menuWithConnectionType(CYCommonSettings* settings) {
  if (CYCloudSettings* cloud = zCastBorrowed<CYCloudSettings>(settings)) {
    const ZSmartPtr<ZArray> connections = connectionsOf(settings);
    if (!cloud->scannedServerInfo() || connections->count() == 0) return nullptr;
    if (offersSeveral(cloud, connections.get())) return menuWithMultipleTypes(settings);
    const ZSmartPtr<RFBServerSettings> single =
        cloud->settingsForConnection(connections->objectAtIndexAs<CYServerInfoConnection>(0).get());
    return single ? menuWithSingleType(single.get()) : nullptr;
  }
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  const ZSmartPtr<ZString> type = record ? record->connectionType() : nullptr;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeCYP)) return menuWithMultipleTypes(settings);
  if (!record || isText(type.get(), kConnectionTypeUnknown)) return nullptr;
  return menuWithSingleType(record);
}

ZSmartPtr<UIMenu> CYConnector::menuWithMultipleTypes(CYCommonSettings* settings) {
  std::vector<ZSmartPtr<UIMenuElement>> actions;
  for (const Choice& choice : choices(settings)) {
    // Each choice's record is made when it is chosen, as the type alert's are.
    const UIWeakPtr<CYConnector> weak(this);
    const ZSmartPtr<CYCommonSettings> entry(settings);
    actions.emplace_back(UIAction::create(localized(choice.title).get(), [weak, entry, connection = choice.connection,
                                                                          options = choice.options](UIAction*) {
      const ZSmartPtr<CYConnector> self = weak.lock();
      if (!self) return;
      if (const ZSmartPtr<RFBServerSettings> chosen = self->settingsForChoice(entry.get(), connection.get()))
        self->connectInNewWindow(chosen.get(), options);
    }));
  }
  return inlineMenu(kOpenInNewWindow, std::move(actions));
}

ZSmartPtr<UIMenu> CYConnector::menuWithSingleType(RFBServerSettings* settings) {
  const ZSmartPtr<ZString> type = settings->connectionType();
  const char* title = nullptr;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeVNC)) title = "Remote Control (VNC)";
  if (isText(type.get(), kConnectionTypeSSH)) title = "SSH Terminal";
  if (isText(type.get(), RFBServerSettings::kConnectionTypeRDP)) title = "Desktop Session (RDP)";
  return inlineMenu(kOpenInNewWindow,
                    {newWindowAction(title ? localized(title).get() : nullptr, settings, kOptionsRemoteControl)});
}

ZSmartPtr<UIMenu> CYConnector::rcOrFtMenu(RFBServerSettings* settings) {
  return inlineMenu(kOpenInNewWindow,
                    {newWindowAction(localized("Remote Control").get(), settings, kOptionsRemoteControl),
                     newWindowAction(localized("File Transfer").get(), settings, kOptionsFileTransfer)});
}

ZSmartPtr<UIAction> CYConnector::newWindowAction(const ZString* title, RFBServerSettings* settings, uint32_t options) {
  const UIWeakPtr<CYConnector> weak(this);
  return UIAction::create(title, [weak, record = ZSmartPtr<RFBServerSettings>(settings), options](UIAction*) {
    if (const ZSmartPtr<CYConnector> self = weak.lock()) self->connectInNewWindow(record.get(), options);
  });
}

void CYConnector::connectInNewWindow(RFBServerSettings* settings, uint32_t options) {
  const ZSmartPtr<ZMutableDictionary> userInfo = ZMutableDictionary::create();
  if (const ZSmartPtr<ZString> uid = settings->serverUid())
    userInfo->setObjectForKey(uid.get(), zString(kCYActivityUIDKey).get());
  userInfo->setObjectForKey(ZNumber::numberWithBool(settings->boolForKey(zString(kIsSubsettingKey).get())).get(),
                            zString(kCYActivityIsSubsettingKey).get());
  userInfo->setObjectForKey(ZNumber::numberWithUnsignedInt(options).get(), zString(kCYActivityOptionsKey).get());
  const ZSmartPtr<NSUserActivity> activity = NSUserActivity::create(zString(cyOpenConnectionActivityType()).get());
  activity->setUserInfo(userInfo.get());
  // A refused activation leaves the list as it is.
  UIApplication::sharedApplication()->requestSceneSessionActivation(nullptr, activity.get(), nullptr, nullptr);
}
