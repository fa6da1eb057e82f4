#include "websocket/ZWebSocketClient.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZWebSocketClient> ZWebSocketClient::create() {
  return ZClassFactory::shared()->createInstanceOf<ZWebSocketClient>(0);
}
