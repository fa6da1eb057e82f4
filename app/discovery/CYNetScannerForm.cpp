#include "app/discovery/CYNetScannerForm.h"

#include "foundation/ZStringUTF8.h"

ZSmartPtr<CYNetScannerForm> CYNetScannerForm::createWithMessage(const ZString* text) {
  return ZSmartPtr<CYNetScannerForm>(new CYNetScannerForm(zString(kKeyMessage).get(), text));
}

ZSmartPtr<CYNetScannerForm> CYNetScannerForm::createWithKey(const ZString* key) {
  return ZSmartPtr<CYNetScannerForm>(new CYNetScannerForm(key, nullptr));
}
