#include "app/browser/CYListRemoval.h"

#include "app/browser/MCYDeleteCloudAlert.h"
#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCloudSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIApplication.h"

void cyRemoveFromList(CYServerList* serverList, CYNetScanner* scanner, CYCommonSettings* record,
                      UIViewController* presenter) {
  const ZSmartPtr<ZString> groupUID = scanner ? scanner->uid() : nullptr;
  const ZSmartPtr<ZString> uid = record ? record->serverUid() : nullptr;
  if (!serverList || !groupUID || !uid) return;
  if (zUTF8(groupUID.get()) == CYServerList::kAllServersUID) {
    if (zCastBorrowed<CYCloudSettings>(record)) {
      const ZSmartPtr<MUIApplicationDelegate> app = UIApplication::sharedApplication()->delegate();
      if (auto* alert = app ? zCastBorrowed<MCYDeleteCloudAlert>(app.get()) : nullptr)
        alert->deleteCloudAlert(record->agentMachineUID().get(), presenter);
      return;
    }
    serverList->deleteServer(uid.get());
    return;
  }
  const ZSmartPtr<ZMutableArray> groups = ZMutableArray::create();
  if (const ZSmartPtr<ZArray> categories = record->categories()) groups->addObjectsFromArray(categories.get());
  groups->removeObject(groupUID.get());
  serverList->setServerGroup(groups.get(), uid.get(), true);
}
