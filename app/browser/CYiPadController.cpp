#include "app/browser/CYiPadController.h"

ZSmartPtr<CYiPadController> CYiPadController::create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                                     MCYDispatcherScene* scene) {
  return ZSmartPtr<CYiPadController>(new CYiPadController(dispatcher, serverListView, scene));
}

CYiPadController::CYiPadController(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                   MCYDispatcherScene* scene)
    : m_dispatcher(dispatcher), m_serverListView(serverListView), m_connector(CYConnector::create(dispatcher, scene)) {}
