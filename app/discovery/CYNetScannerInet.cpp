#include "app/discovery/CYNetScannerInet.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<CYNetScannerInet> CYNetScannerInet::create(MCYNetScannerOwner* serverList) {
  ZSmartPtr<CYNetScannerInet> scanner = ZClassFactory::shared()->createInstanceOf<CYNetScannerInet>();
  if (scanner) scanner->m_serverList = serverList;
  return scanner;
}
