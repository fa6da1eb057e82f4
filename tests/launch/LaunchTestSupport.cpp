#include "tests/launch/LaunchTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"

namespace launch_test {

namespace {
// The user defaults, settings and keychain of this program are its own.
PrivateXDGFolders s_folders;
}  // namespace

TestHome::TestHome() {
  char pattern[] = "/tmp/calyra-launch-XXXXXX";
  m_root = mkdtemp(pattern);
  const char* home = std::getenv("HOME");
  m_oldHome = home ? home : "";
  const char* data = std::getenv("XDG_DATA_HOME");
  m_oldData = data ? data : "";
  setenv("HOME", m_root.c_str(), 1);
  setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
}

TestHome::~TestHome() {
  setenv("HOME", m_oldHome.c_str(), 1);
  setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
  std::error_code ignored;
  std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(m_root, ignored);
}

TestServerList::TestServerList() {
  useKeychain(test_doubles::FakeKeychain::create().get());
  if (s_session) useCloudSession(s_session.get());
}

namespace {
ZObject* createTestServerList() { return new TestServerList(); }
}  // namespace

ZSmartPtr<ZClassFactory> testRegistry(bool withServerList) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::create();
  if (withServerList) registry->registerClass(CYServerList::kClassName, &createTestServerList);
  return registry;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << contents;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace launch_test
