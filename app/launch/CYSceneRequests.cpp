// What a scene is asked from outside: links, quick actions, search results
// and the computer a new window opens, each held until the scene may act.

#include "app/discovery/CYNetScannerInet.h"
#include "app/app-settings-ui/CYCloudLoginRedirect.h"
#include "app/launch/CYOutsideRequest.h"
#include "app/launch/CYScene.h"
#include "foundation/ZError.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kTag[] = "CYScene";

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

// Whether the cloud account is still getting ready (connecting, logging in,
// loading or waiting for the network), so that its list is yet to come.
bool shouldShowCloudStatus(CYServerList* list) {
  if (list->isCloudListLoaded()) return false;
  const ZSmartPtr<CYNetScannerInet> scanner = list->cloudScanner();
  return scanner && scanner->isAccountInUse();
}

// Where a link's connection goes: the host and port, or the cloud
// computer's ID.
ZSmartPtr<ZString> linkTarget(RFBServerSettings* settings) {
  const ZSmartPtr<ZString> kind = settings->agentKind();
  if (kind && zUTF8(kind.get()) == RFBServerSettings::kAgentCloud) return settings->agentMachineUID();
  return ZString::createWithCFormat("%Z:%d", settings->address().get(), settings->port());
}

}  // namespace

void CYScene::sceneOpenURLs(ZArray* urls) {
  zLog(kTag, nullptr, 2, "sceneOpenURLs");
  ZURL* url = urls && urls->count() > 0 ? zCastBorrowed<ZURL>(urls->objectAtIndexNoRetain(0)) : nullptr;
  if (!url) return;
  const CYOutsideRequest request = CYOutsideRequest::classify(url);
  if (request.kind == CYOutsideRequest::Kind::kLoginRedirect) {
    // Only the answer to the login this application is waiting for.
    if (!CYCloudLoginRedirect::accept(request.parameters.get())) {
      zLog(kTag, nullptr, 2, "a cloud login redirect that answers no pending login is ignored.");
      return;
    }
    ZNotificationCenter::defaultCenter()->postNotification(zString(kCYGSGotAuthNotification).get(),
                                                           request.parameters.get(), nullptr);
    return;
  }
  m_pendingOpenURL.reset(url);
  // Opened at the next activation; a scene active now goes on at once,
  // unless the password is due.
  if (m_isAppActive) postActiveActions();
}

void CYScene::handleOpenURL(const ZURL* url) {
  if (!m_serverList) return;
  const CYOutsideRequest request = CYOutsideRequest::classify(url);
  ZSmartPtr<ZString> text;
  if (request.kind == CYOutsideRequest::Kind::kStoredComputer) {
    if (!request.name) {
      text = localized("You have to specify 'byName' parameter");
    } else if (const ZSmartPtr<RFBServerSettings> stored = m_serverList->serverWithName(request.name.get())) {
      // A copy with the view and display parameters only, never saved.
      const ZSmartPtr<RFBServerSettings> copy = stored->copyForStoredLink(request.parameters.get());
      confirmLinkConnection(copy.get(), 0);
      return;
    } else {
      text = ZString::createWithCFormat(zUTF8(localized("The computer '%s' not found").get()).c_str(),
                                        zUTF8(request.name.get()).c_str());
    }
  } else if (request.kind == CYOutsideRequest::Kind::kOneOff) {
    ZSmartPtr<ZError> error;
    uint32_t options = 0;
    const ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithURL(url, &error, &options, m_serverList->scannerKeychain());
    if (record) {
      record->setObjectForKey(ZNumber::trueNumber().get(), zString("settings.doNotSaveSettings").get());
      confirmLinkConnection(record.get(), options);
      return;
    }
    text = error ? error->humanReadableText() : nullptr;
  }
  if (!text) {
    const ZSmartPtr<ZString> address = url ? ZSmartPtr<ZString>(url->absoluteString()) : zString("");
    text = ZString::createWithCFormat(zUTF8(localized("URL %@ cannot be opened").get()).c_str(), address.get());
  }
  wrongUrlAlert(text.get());
}

void CYScene::confirmLinkConnection(RFBServerSettings* settings, uint32_t options) {
  const ZSmartPtr<ZString> message =
      ZString::createWithCFormat(zUTF8(localized("Connect to %@?").get()).c_str(), linkTarget(settings).get());
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Open Link").get(), message.get(), kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  const UIWeakPtr<CYScene> weak(this);
  alert->addAction(
      UIAlertAction::create(localized("Connect").get(), kUIAlertActionStyleDefault,
                            [weak, record = ZSmartPtr<RFBServerSettings>(settings), options](UIAlertAction*) {
                              if (const ZSmartPtr<CYScene> self = weak.lock()) self->connect(record.get(), options);
                            })
          .get());
  presentOnTop(alert.get());
}

void CYScene::connect(RFBServerSettings* settings, uint64_t options) {
  // The dispatcher takes the low 32 bits.
  if (m_dispatcher) m_dispatcher->connect(settings, static_cast<uint32_t>(options));
}

void CYScene::wrongUrlAlert(const ZString* text) { presentAlert("URL Error", text, "OK", kUIAlertActionStyleDefault); }

void CYScene::performActionForShortcutItem(UIApplicationShortcutItem* item, std::function<void(bool)> completion) {
  const ZDictionary* userInfo = item ? item->userInfo() : nullptr;
  m_pendingServerUID =
      userInfo ? zCast<ZString>(const_cast<ZDictionary*>(userInfo)->objectForKey(zString(kCYShortcutItemUIDKey).get()))
               : nullptr;
  m_pendingServerOptions = 0;
  if (completion) completion(true);
}

bool CYScene::sceneContinueUserActivity(NSUserActivity* activity) {
  if (!activity || !activity->activityType() || zUTF8(activity->activityType()) != kCYSearchableItemActionType)
    return false;
  const ZSmartPtr<ZDictionary> userInfo = activity->userInfo();
  m_pendingServerUID =
      userInfo ? zCast<ZString>(userInfo->objectForKey(zString(kCYSearchableItemActivityIdentifier).get())) : nullptr;
  if (m_isAppActive) postActiveActions();
  return true;
}

bool CYScene::startConnectionWithUID(const ZString* uid, uint64_t options) {
  if (!m_serverList) return true;
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(m_serverList->serverWithUID(uid));
  if (!record) record = m_serverList->serverMatchingAddress(uid);
  if (record) {
    connect(record.get(), options);
  } else {
    presentAlert("Error", localized("Cannot find the specified computer or connection").get(), "OK",
                 kUIAlertActionStyleCancel);
  }
  return true;
}

void CYScene::startPendingUID() {
  if (!m_pendingServerUID || !m_serverList) return;
  if (!CYServerList::isCloudServerUID(m_pendingServerUID.get()) || m_serverList->isCloudListLoaded()) {
    const ZSmartPtr<ZString> uid = std::move(m_pendingServerUID);
    startConnectionWithUID(uid.get(), m_pendingServerOptions);
    return;
  }
  // The cloud list is on its way: it starts when that has loaded.
  if (shouldShowCloudStatus(m_serverList.get())) return;
  m_pendingServerUID = nullptr;
  presentAlert("Error",
               localized("The computer you're trying to connect is not avaiable now. Please check your Calyra Cloud "
                         "connection settings.")
                   .get(),
               "OK", kUIAlertActionStyleCancel);
}

void CYScene::didUpdateCloudConnectionState(CYServerList*, bool isLoaded) {
  if (!isLoaded) return;
  if (CYAppDelegate* delegate = appDelegate()) delegate->registerShortcutItems();
  if (m_isMasterPasswordRequired || !m_pendingServerUID) return;
  const ZSmartPtr<ZString> uid = std::move(m_pendingServerUID);
  startConnectionWithUID(uid.get(), m_pendingServerOptions);
}
