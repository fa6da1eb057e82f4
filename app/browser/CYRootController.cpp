#include "app/browser/CYRootController.h"

CYRootController::CYRootController(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                   MCYDispatcherScene* scene)
    : m_dispatcher(dispatcher), m_serverListView(serverListView), m_connector(CYConnector::create(dispatcher, scene)) {}
