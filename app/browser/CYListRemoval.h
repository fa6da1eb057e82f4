#pragma once
// What a swipe-delete on a list of stored computers does, on the phone and
// the tablet alike: All Computers deletes the computer, except a cloud
// computer, for which the application delegate asks first (this device
// would leave its trusted users); any other group only loses the computer,
// which stays in All Computers and its other groups. The list shows the
// change when the model reports it.

class CYCommonSettings;
class CYNetScanner;
class CYServerList;
class UIViewController;

void cyRemoveFromList(CYServerList* serverList, CYNetScanner* scanner, CYCommonSettings* record,
                      UIViewController* presenter);
