#include "tests/viewer/ViewerTestSupport.h"

#include <filesystem>
#include <fstream>

#include "foundation/ZData.h"
#include "tests/support/PrivateXDGFolders.h"

namespace viewer_test {
namespace {

PrivateXDGFolders s_folders;

void put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void writePNG(const std::string& path, int64_t width, int64_t height) {
  const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(bitmap->resize(width, height), 0);
  const ZSmartPtr<ZImageEncoder> encoder = ZImageEncoder::createForType(kZImageTypePNG);
  const ZSmartPtr<ZMutableData> png = ZMutableData::create();
  ASSERT_TRUE(encoder);
  ASSERT_EQ(encoder->encodeBitmap(bitmap.get(), png.get()), 0);
  writeFile(path, std::string(reinterpret_cast<const char*>(png->bytes()), png->length()));
}

}  // namespace

ZSmartPtr<ZString> ResourceFolder::pathForResource(const ZString* name) {
  const std::string path = m_folder + "/" + zUTF8(name);
  return std::filesystem::exists(path) ? zString(path) : nullptr;
}

std::string aiffFile(uint32_t frames) {
  std::string comm = "COMM";
  put32(comm, 18);
  put16(comm, 1);
  put32(comm, frames);
  put16(comm, 16);
  // 22,050 as an 80-bit extended float.
  comm += std::string("\x40\x0D\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
  std::string sound = "SSND";
  put32(sound, 8 + frames * 2);
  put32(sound, 0);
  put32(sound, 0);
  sound += std::string(frames * 2, '\x10');
  std::string form = "FORM";
  put32(form, static_cast<uint32_t>(4 + comm.size() + sound.size()));
  return form + "AIFF" + comm + sound;
}

void ViewerTest::SetUp() {
  char folder[] = "/tmp/calyra-viewer-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  m_resources = folder;
  writeFile(m_resources + "/Bell.aiff", aiffFile(64));
  for (const char* name :
       {"tooltip_bg.png", "dock_win_left.png", "dock_win_right.png", "dock_win_down.png", "dock_win_up.png",
        "dock_linux_left.png", "dock_linux_right.png", "dock_linux_down.png", "dock_linux_up.png", "dock_mac_left.png",
        "dock_mac_right.png", "dock_mac_down.png", "dock_mac_toolbar.png"}) {
    writePNG(m_resources + "/" + name, 24, 16);
  }
  CYViewer::setResources(zNew<ResourceFolder>(m_resources).get());
  uisystemsound::clearPlayedSounds();
  m_connection = zNew<TestConnection>();
  m_info = CYRemoteConnectionInfo::create(m_connection.get());
}

void ViewerTest::show() {
  m_viewer = CYViewer::create(m_connection.get(), m_info.get(), nullptr);
  m_driver.show(m_viewer.get());
  m_driver.pump();
}

void ViewerTest::TearDown() {
  if (m_viewer) m_viewer->stop(nullptr);
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_viewer = nullptr;
  CYViewer::setResources(nullptr);
  uisafearea::setInsets({});
  std::filesystem::remove_all(m_resources);
}

}  // namespace viewer_test
