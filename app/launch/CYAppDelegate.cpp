// The start-up sequence, the folder migration, the connect history and the
// quick actions built from it.

#include "app/launch/CYAppDelegate.h"

#include <cstdlib>

#include "app/app-settings/CYServerListCloud.h"
#include "app/launch/ZeOSVersion.h"
#include "app/settings/CYCommonSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIHardwareEvents.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIScreen.h"

namespace {

constexpr char kTag[] = "CYAppDelegate";

// What the application settings ask of the server list, passed on to it.
class ServerListCloud final : public CYServerListCloud {
 public:
  explicit ServerListCloud(CYServerList* list) : m_list(list) {}
  void setCloudURL(ZString* url) override { m_list->setCloudURL(url); }
  void reconnectCloudIfStarted() override { m_list->restartCloudSessionIfStarted(); }

 private:
  const ZSmartPtr<CYServerList> m_list;
};

ZSmartPtr<ZString> joined(const ZString* folder, const char* name) {
  return folder->stringByAppendingPathComponent(zString(name).get());
}

}  // namespace

ZSmartPtr<CYAppDelegate> CYAppDelegate::create(const CYAppBundle& bundle, ZClassFactory* registry,
                                               CYAppSettings* settings) {
  return ZSmartPtr<CYAppDelegate>(new CYAppDelegate(bundle, registry, settings));
}

CYAppDelegate::CYAppDelegate(const CYAppBundle& bundle, ZClassFactory* registry, CYAppSettings* settings)
    : m_bundle(bundle),
      m_registry(registry ? ZSmartPtr<ZClassFactory>(registry) : ZClassFactory::shared()),
      m_settings(settings ? ZSmartPtr<CYAppSettings>(settings) : CYAppSettings::appSettings()),
      m_pendingNotifications(ZMutableArray::create()) {}

CYAppDelegate::~CYAppDelegate() {
  uiCancelPreviousPerformRequests(this);
  if (m_serverList) m_serverList->m_connectHistoryChanged.removeTarget(this);
  // The settings outlive the delegate: they must not keep its server list.
  if (m_serverListCloud) m_settings->setServerList(nullptr);
}

bool CYAppDelegate::hasScenes() const { return std::atoi(UIHostSettings::current().systemVersion.c_str()) >= 13; }

bool CYAppDelegate::didFinishLaunching(UIApplication* application, const ZDictionary*) {
  if (startUp(application) != kZResultOK) {
    zLog(kTag, nullptr, 1, "the application cannot start; it ends with status %d.", kExitStartUpFailed);
    std::exit(kExitStartUpFailed);
  }
  return true;
}

int32_t CYAppDelegate::startUp(UIApplication* application) {
  m_pendingNotifications = ZMutableArray::create();
  ZeOSVersion::setBundleVersions(m_bundle.version, m_bundle.version);
  resolveHardwareEventClasses();
  const ZSmartPtr<ZString> bundleID = zString(m_bundle.identifier);
  const ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  const ZSmartPtr<ZString> documents = directories ? directories->documentsDirectory() : nullptr;
  m_dataFolder = directories ? directories->applicationSupportDirectory(bundleID.get()) : nullptr;
  if (!m_dataFolder) {
    zLog(kTag, nullptr, 1, "the data folder for %s cannot be made.", m_bundle.identifier.c_str());
    return kResultNoDataFolder;
  }
  if (documents) migrateFolders(documents.get(), m_dataFolder.get());
  const ZSmartPtr<ZMutableArray> history = connectHistoryFromDefaults();
  const int32_t storageKind = m_settings->cloudStorageType();
  m_serverList = zCast<CYServerList>(m_registry->sharedInstance(0, CYServerList::kClassName));
  if (!m_serverList) {
    zLog(kTag, nullptr, 1, "no server list is registered under \"%s\".", CYServerList::kClassName);
    return kResultNoServerList;
  }
  initServerList(history.get());
  m_serverList->setCloudStorageType(storageKind);
  if (const ZSmartPtr<ZString> url = m_settings->gsURL()) m_serverList->setCloudURL(url.get());
  m_settings->applyProxySettings();
  m_serverListCloud = ZSmartPtr<ZObject>(new ServerListCloud(m_serverList.get()));
  m_settings->setServerList(zCastBorrowed<CYServerListCloud>(m_serverListCloud.get()));
  if (const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared()) {
    defaults->removeObjectForKey(zString(kCYLegacyStoredServersKey).get());
    defaults->synchronize();
  }
  const UIWeakPtr<CYAppDelegate> weak(this);
  m_serverList->m_connectHistoryChanged.addSelector(this, [weak](CYServerList* list, ZArray* history) {
    // Delivered on the main loop, never inside the server list's operation.
    uiRunAfterDelay(0, [weak, list = ZSmartPtr<CYServerList>(list), history = ZSmartPtr<ZArray>(history)] {
      if (const ZSmartPtr<CYAppDelegate> self = weak.lock())
        self->serverListDidUpdateConnectHistory(list.get(), history.get());
    });
  });
  registerPush(application);
  m_serverList->start();
  // The server list tells whether a cloud status is to be shown instead once
  // it has a cloud account session; until then the actions always come.
  registerShortcutItems();
  if (!hasScenes()) createLegacyScene();
  zLog(kTag, nullptr, 2, "data folder: %s", zUTF8(m_dataFolder.get()).c_str());
  return kZResultOK;
}

namespace {

// The class registered under the name, as its own name constant; null when
// none is.
ZClassName registeredClass(const char* name) {
  const ZSmartPtr<ZObject> sample = ZClassFactory::shared()->createInstance(0, name, 0);
  return sample ? sample->className() : nullptr;
}

}  // namespace

void CYAppDelegate::resolveHardwareEventClasses() {
  // The toolkit offers these events openly, under plain names.
  m_keyboardEventClass = registeredClass(UIPhysicalKeyEvent::kClassName);
  m_scrollEventClass = registeredClass(UIScrollWheelEvent::kClassName);
}

void CYAppDelegate::migrateFolders(const ZString* documents, const ZString* dataFolder) const {
  for (const char* name : kMigratedFolders)
    migrateFolder(joined(documents, name).get(), joined(dataFolder, name).get());
}

void CYAppDelegate::migrateFolder(const ZString* source, const ZString* destination) {
  const ZSmartPtr<ZFileManager> files = ZFileManager::defaultManager();
  bool isFolder = false;
  if (!files->fileExistsAtPath(source, &isFolder) || !isFolder) return;
  // Whatever is there already (a dangling link too) is never replaced.
  if (files->itemExistsAtPath(destination, false, nullptr)) return;
  files->moveItemAtPath(source, destination);
}

ZSmartPtr<ZMutableArray> CYAppDelegate::connectHistoryFromDefaults() const {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  const ZSmartPtr<ZArray> stored =
      defaults ? zCast<ZArray>(defaults->objectForKey(zString(kCYConnectHistoryDefaultsKey).get())) : nullptr;
  if (!stored) return nullptr;
  // Only texts name computers; anything else a damaged file holds is left out.
  ZSmartPtr<ZMutableArray> history = ZMutableArray::create();
  for (uint64_t i = 0; i < stored->count(); ++i) {
    if (ZString* entry = zCastBorrowed<ZString>(stored->objectAtIndexNoRetain(i))) history->addObject(entry);
  }
  return history;
}

void CYAppDelegate::initServerList(const ZArray* history) {
  const ZString* data = m_dataFolder.get();
  m_serverList->init(joined(data, "servers").get(), nullptr, joined(data, "screenshots").get(),
                     joined(data, "sshKeys").get(), joined(data, "deviceProperties").get(), history,
                     zString(m_bundle.identifier).get(), zString(kCYClientIdentifier).get(),
                     zString(m_bundle.version).get(), nullptr);
}

void CYAppDelegate::createLegacyScene() {
  m_scene = zCast<MCYAppScene>(m_registry->createInstance(0, kCYSceneClassName, 0));
  if (!m_scene) {
    zLog(kTag, nullptr, 1, "no scene is registered under \"%s\": no window is made.", kCYSceneClassName);
    return;
  }
  const ZSmartPtr<UIWindow> window = UIWindow::create(UIScreen::mainScreen()->bounds());
  m_scene->initWithWindow(window.get());
}

// --- Connect history and quick actions

void CYAppDelegate::serverListDidUpdateConnectHistory(CYServerList*, ZArray* history) {
  if (const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared()) {
    defaults->setObjectForKey(history, zString(kCYConnectHistoryDefaultsKey).get());
    defaults->synchronize();
  }
  registerShortcutItems();
}

void CYAppDelegate::registerShortcutItems() {
  if (!m_serverList) return;
  bool dropped = false;
  const ZSmartPtr<ZMutableArray> history = m_serverList->connectHistoryEntries(&dropped);
  std::vector<ZSmartPtr<UIApplicationShortcutItem>> items;
  // The first four entries only: one that makes no action still takes its
  // place.
  const uint64_t count = history ? std::min<uint64_t>(history->count(), 4) : 0;
  for (uint64_t i = 0; i < count; ++i) {
    const ZString* entry = zCastBorrowed<ZString>(history->objectAtIndexNoRetain(i));
    if (ZSmartPtr<UIApplicationShortcutItem> item = entry ? shortcutItemForEntry(entry) : nullptr)
      items.push_back(std::move(item));
  }
  UIApplication::sharedApplication()->setShortcutItems(std::move(items));
}

ZSmartPtr<UIApplicationShortcutItem> CYAppDelegate::shortcutItemForEntry(const ZString* entry) const {
  ZSmartPtr<CYCommonSettings> record = m_serverList->serverWithUID(entry);
  if (!record) record = m_serverList->serverMatchingAddress(entry);
  const ZSmartPtr<ZString> name = record ? record->name() : nullptr;
  if (!name) return nullptr;
  const ZSmartPtr<ZDictionary> userInfo =
      ZDictionary::createWithObjectForKey(const_cast<ZString*>(entry), zString(kCYShortcutItemUIDKey).get());
  return UIApplicationShortcutItem::create(zString(kCYShortcutItemType).get(), name.get(),
                                           record->agentAddressText().get(), kUIApplicationShortcutIconTypePlay,
                                           userInfo.get());
}
