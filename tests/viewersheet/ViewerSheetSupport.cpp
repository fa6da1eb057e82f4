#include "tests/viewersheet/ViewerSheetSupport.h"

#include "platform/UIKit/UIImage.h"
#include "tests/support/PrivateXDGFolders.h"

namespace viewer_sheet_test {
namespace {

PrivateXDGFolders s_folders;

}  // namespace

ViewerSheetTest::ViewerSheetTest(const UIHostSettings& settings) : m_driver(settings) {}

void ViewerSheetTest::SetUp() {
  UIImage::setResources(settings_ui_test::FolderResources::create(CALYRA_VIEWER_RESOURCES).get());
  const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
  settings->setViewerCursorScale(1);
  settings->setIsTouchpadMode(false);
  char pattern[] = "/tmp/calyra-viewer-sheet-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  m_root = pattern;
  for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"}) {
    std::filesystem::create_directories(m_root + "/" + folder);
  }
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  m_list->useKeychain(test_doubles::FakeKeychain::create().get());
  m_list->init(zString(m_root + "/servers").get(), nullptr, zString(m_root + "/screenshots").get(),
               zString(m_root + "/sshKeys").get(), zString(m_root + "/deviceProperties").get(), nullptr,
               zString("com.calyra.Calyra").get(), zString("viewer-sheet-test").get(), zString("1").get(), nullptr);
  m_list->setCloudStorageType(0);
  m_owner = zNew<SheetOwner>(&m_log, m_list.get());
  m_connection = zNew<SheetConnection>(&m_log);
  m_info = CYRemoteConnectionInfo::create(m_connection.get());
}

void ViewerSheetTest::TearDown() {
  if (m_viewer) m_viewer->stop(nullptr);
  m_driver.advance(1);
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_viewer = nullptr;
  m_owner = nullptr;
  m_list = nullptr;
  UIImage::setResources(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

void ViewerSheetTest::show() {
  m_viewer = CYViewer::create(m_connection.get(), m_info.get(), nullptr);
  m_viewer->setDispatcher(m_owner.get());
  m_owner->viewer = m_viewer.get();
  m_driver.show(m_viewer.get());
  m_driver.pump();
}

CYViewerCheatNav* ViewerSheetTest::sheet() const {
  return m_viewer ? zCastBorrowed<CYViewerCheatNav>(m_viewer->presentedViewController()) : nullptr;
}

CYSettingsController* ViewerSheetTest::editor() const {
  CYViewerCheatNav* nav = sheet();
  return nav ? zCastBorrowed<CYSettingsController>(nav->topViewController()) : nullptr;
}

void ViewerSheetTest::openSheet() {
  ASSERT_TRUE(tapButton("settings"));
  m_driver.advance(0.5);
  ASSERT_TRUE(editor()) << "the sheet is up";
}

UIIndexPath ViewerSheetTest::rowTitled(const std::string& title) {
  for (const UIFormSection& section : UIFormDriver(editor()->tableView()).form()) {
    for (const UIFormRow& row : section.rows) {
      if (row.title == title) return row.indexPath;
    }
  }
  return UIIndexPath::notFound();
}

std::vector<std::string> ViewerSheetTest::actionTitles() {
  const std::vector<UIFormSection> form = UIFormDriver(editor()->tableView()).form();
  std::vector<std::string> titles;
  if (form.empty()) return titles;
  for (const UIFormRow& row : form.front().rows) titles.push_back(row.title);
  return titles;
}

::testing::AssertionResult ViewerSheetTest::tapButton(const char* key) {
  CYViewerPanelButton* button = m_viewer->bottomPanel()->buttonWithTag(zString(key).get());
  if (!button) return ::testing::AssertionFailure() << "no button " << key;
  if (button->isHidden()) return ::testing::AssertionFailure() << "the button " << key << " is hidden";
  if (!button->isEnabled()) return ::testing::AssertionFailure() << "the button " << key << " is disabled";
  const ZRect frame = button->frame();
  const ZPoint middle{frame.width / 2, frame.height / 2};
  if (!button->touchBegan(middle)) return ::testing::AssertionFailure() << "the button " << key << " takes no touch";
  button->touchEnded(middle);
  m_driver.pump();
  return ::testing::AssertionSuccess();
}

ZSmartPtr<CYCommonSettings> ViewerSheetTest::storedComputer() const {
  return m_list->serverWithUID(m_connection->record()->serverUid().get());
}

}  // namespace viewer_sheet_test
