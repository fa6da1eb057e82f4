#pragma once
// Points XDG_DATA_HOME and XDG_CONFIG_HOME at a temporary folder of the test
// program's own, so that its application settings, user defaults, keychain
// and known hosts never touch the user's; removed when it goes. Made as a
// static object, before anything reads those folders.

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateXDGFolders {
 public:
  PrivateXDGFolders() {
    char pattern[] = "/tmp/calyra-xdg-XXXXXX";
    m_root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    std::filesystem::create_directories(m_root + "/data");
    std::filesystem::create_directories(m_root + "/config");
  }
  ~PrivateXDGFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  PrivateXDGFolders(const PrivateXDGFolders&) = delete;
  PrivateXDGFolders& operator=(const PrivateXDGFolders&) = delete;

 private:
  std::string m_root;
};
