#include "tests/viewerpointer/PointerTestSupport.h"

#include <ostream>

#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "graphics/ZGLTextLabel.h"

namespace viewerpointer_test {

namespace {
const ZClassRegistration<FakeMouseManager> s_manager(MCYBluetoothMouseManager::kClassName);
}  // namespace

void PrintTo(const PointerCall& call, std::ostream* out) {
  *out << call.kind << " mask " << call.mask << " at " << call.x << "," << call.y << " d " << call.dx << "," << call.dy;
}

void PointerTest::SetUp() {
  const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
  settings->setIsTouchpadMode(true);
  settings->setMouseSensitivity(1.0);
  settings->setMouseScrollSensitivity(1.0);
  settings->setIsViewerScrollInverted(false);
}

void PointerTest::show(RecordingConnection* connection) {
  m_connection.reset(connection);
  m_info = CYRemoteConnectionInfo::create(connection);
  m_viewer = CYViewer::create(connection, m_info.get(), nullptr);
  m_driver.show(m_viewer.get());
  renderer()->setDesktopRect({0, 0, 800, 600});
  frames();
  // The layout's own moves and zoom are not the test's.
  m_connection->calls.clear();
}

void PointerTest::TearDown() {
  if (m_viewer) m_viewer->stop(nullptr);
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_viewer = nullptr;
}

CYGLRenderer* PointerTest::renderer() const { return view()->renderer().get(); }

std::string PointerTest::tooltip() const {
  CYGLNotifier* notifier = view()->renderer()->tooltip();
  const ZString* text = notifier ? notifier->textLabel()->text() : nullptr;
  return text ? zUTF8(text) : "";
}

bool PointerTest::tooltipShown() const {
  CYGLNotifier* notifier = view()->renderer()->tooltip();
  return notifier && notifier->visibleCommitted();
}

}  // namespace viewerpointer_test
