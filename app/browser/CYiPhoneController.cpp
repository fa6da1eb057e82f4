#include "app/browser/CYiPhoneController.h"

ZSmartPtr<CYiPhoneController> CYiPhoneController::create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                                         MCYDispatcherScene* scene) {
  return ZSmartPtr<CYiPhoneController>(new CYiPhoneController(dispatcher, serverListView, scene));
}

CYiPhoneController::CYiPhoneController(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                       MCYDispatcherScene* scene)
    : m_dispatcher(dispatcher), m_serverListView(serverListView), m_connector(CYConnector::create(dispatcher, scene)) {}
