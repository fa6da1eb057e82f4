#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "TemporaryFolder.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZFileStream.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectories.h"
#include "foundation/ZSystemDirectoriesXDG.h"

namespace {

using namespace file_test;

// Sets an environment variable (or removes it, for nullopt) for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

std::string text(const ZSmartPtr<ZString>& string) { return textOf(string.get()); }

const std::string kIdentifier = kZBundleIdentifier;

class ZSystemDirectoriesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    ZSystemDirectoriesXDG::setRootDirectory(str(m_folder.path()).get());
    m_directories = ZSystemDirectories::create();
    ASSERT_TRUE(m_directories);
  }
  void TearDown() override { ZSystemDirectoriesXDG::setRootDirectory(nullptr); }

  std::string path(const std::string& name) const { return m_folder.path(name); }

  TemporaryFolder m_folder;
  ZSmartPtr<ZSystemDirectories> m_directories;
};

TEST_F(ZSystemDirectoriesTest, EachCreateMakesANewLinuxInstance) {
  EXPECT_STREQ(m_directories->className(), "ZSystemDirectoriesXDG");
  EXPECT_NE(ZSystemDirectories::create().get(), m_directories.get());
  EXPECT_EQ(zCastBorrowed<ZSystemDirectories>(m_directories.get()), m_directories.get());
}

TEST_F(ZSystemDirectoriesTest, FoldersUnderTheRoot) {
  EXPECT_EQ(text(m_directories->documentsDirectory()), path("Documents/"));
  EXPECT_TRUE(std::filesystem::is_directory(path("Documents")));
  EXPECT_EQ(text(m_directories->homeDirectory()), path("Documents/"));
  EXPECT_EQ(text(m_directories->userDocumentsDirectory()), path("Documents/"));
  EXPECT_EQ(text(m_directories->cachesDirectory()), path("Caches"));
  EXPECT_TRUE(std::filesystem::is_directory(path("Caches")));
  EXPECT_EQ(text(m_directories->resourcesDirectory()), path("Resources/"));
  EXPECT_EQ(text(m_directories->volumesDirectory()), "/media");
  EXPECT_EQ(text(ZSystemDirectoriesXDG::preferencesDirectory()), path("Preferences"));

  // A trailing slash on the root changes nothing.
  ZSystemDirectoriesXDG::setRootDirectory(str(m_folder.path() + "/").get());
  EXPECT_EQ(text(m_directories->documentsDirectory()), path("Documents/"));
}

TEST_F(ZSystemDirectoriesTest, ApplicationSupportUnderTheBundleIdentifier) {
  ZSmartPtr<ZString> identifier = str(kIdentifier);
  const std::string expected = path("Application Support/" + kIdentifier);
  EXPECT_EQ(text(m_directories->applicationSupportDirectory(identifier.get())), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  // Again, with the folder there already.
  EXPECT_EQ(text(m_directories->applicationSupportDirectory(identifier.get())), expected);
}

TEST_F(ZSystemDirectoriesTest, ApplicationSupportNamesStayInsideTheFolder) {
  for (const char* name : {"", ".", "..", "../escaped", "a/b", "/abs"}) {
    EXPECT_FALSE(m_directories->applicationSupportDirectory(str(name).get())) << name;
  }
  EXPECT_FALSE(m_directories->applicationSupportDirectory(nullptr));
  EXPECT_FALSE(exists(path("escaped")));
  EXPECT_FALSE(exists(path("Application Support/a")));
}

TEST_F(ZSystemDirectoriesTest, ApplicationSupportThatCannotBeMadeIsNull) {
  writeFile(path("Application Support"), "a file in the way");
  EXPECT_FALSE(m_directories->applicationSupportDirectory(str(kIdentifier).get()));
}

TEST_F(ZSystemDirectoriesTest, XDGFoldersWithoutARoot) {
  ZSystemDirectoriesXDG::setRootDirectory(nullptr);
  {
    ScopedVariable data("XDG_DATA_HOME", path("data"));
    ScopedVariable cache("XDG_CACHE_HOME", path("cache/"));
    ScopedVariable config("XDG_CONFIG_HOME", path("config"));
    EXPECT_EQ(text(m_directories->documentsDirectory()), path("data/" + kIdentifier + "/Documents/"));
    EXPECT_EQ(text(m_directories->resourcesDirectory()), path("data/" + kIdentifier + "/Resources/"));
    EXPECT_EQ(text(m_directories->cachesDirectory()), path("cache/" + kIdentifier));
    EXPECT_EQ(text(m_directories->applicationSupportDirectory(str(kIdentifier).get())), path("data/" + kIdentifier));
    EXPECT_TRUE(std::filesystem::is_directory(path("data/" + kIdentifier + "/Documents")));
    EXPECT_EQ(text(ZSystemDirectoriesXDG::preferencesDirectory()), path("config/" + kIdentifier));
  }
  {
    // Unset or relative XDG variables fall back to the home folder.
    ScopedVariable home("HOME", path("home"));
    ScopedVariable data("XDG_DATA_HOME", std::nullopt);
    ScopedVariable cache("XDG_CACHE_HOME", "relative/cache");
    ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(text(m_directories->documentsDirectory()), path("home/.local/share/" + kIdentifier + "/Documents/"));
    EXPECT_EQ(text(m_directories->cachesDirectory()), path("home/.cache/" + kIdentifier));
    EXPECT_EQ(text(ZSystemDirectoriesXDG::preferencesDirectory()), path("home/.config/" + kIdentifier));
    EXPECT_FALSE(exists("relative"));
  }
}

TEST_F(ZSystemDirectoriesTest, TemporaryDirectory) {
  {
    ScopedVariable variable("TMPDIR", path("tmp/"));
    EXPECT_EQ(text(m_directories->temporaryDirectory()), path("tmp"));
  }
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    ScopedVariable variable("TMPDIR", value);
    EXPECT_EQ(text(m_directories->temporaryDirectory()), "/tmp");
  }
}

TEST_F(ZSystemDirectoriesTest, ExecutablePath) {
  char real[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  EXPECT_EQ(text(m_directories->executablePath()), real);
}

// --- Resources.

class ZResourceLoaderTest : public ZSystemDirectoriesTest {
 protected:
  void SetUp() override {
    ZSystemDirectoriesTest::SetUp();
    std::filesystem::create_directories(path("Resources/images"));
    writeFile(path("Resources/table.txt"), "resource");
    writeFile(path("Resources/images/icon.png"), "png");
    writeFile(path("secret"), "outside");
    m_loader = ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
    ASSERT_TRUE(m_loader);
  }

  ZSmartPtr<ZResourceLoader> m_loader;
};

TEST_F(ZResourceLoaderTest, FindsResourcesByNameWithExtension) {
  EXPECT_STREQ(m_loader->className(), "ZResourceLoaderXDG");
  EXPECT_EQ(text(m_loader->pathForResource(str("table.txt").get())), path("Resources/table.txt"));
  EXPECT_EQ(text(m_loader->pathForResource(str("images/icon.png").get())), path("Resources/images/icon.png"));
  ZSmartPtr<ZData> data = m_loader->dataForResource(str("table.txt").get());
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "resource");
  ZSmartPtr<ZFileInputStream> stream = m_loader->streamForResource(str("images/icon.png").get());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->length(), 3);
}

TEST_F(ZResourceLoaderTest, MissingResourcesAndNamesOutsideTheFolder) {
  for (const std::string& name : {std::string("missing.txt"), std::string("table"), std::string(""),
                                  std::string("../secret"), std::string("images/../table.txt"),
                                  std::string("./table.txt"), std::string("images//icon.png"), path("secret")}) {
    EXPECT_FALSE(m_loader->pathForResource(str(name).get())) << name;
    EXPECT_FALSE(m_loader->streamForResource(str(name).get())) << name;
    EXPECT_FALSE(m_loader->dataForResource(str(name).get())) << name;
  }
  EXPECT_FALSE(m_loader->pathForResource(nullptr));
}

}  // namespace
