#include "foundation/ZSystemDirectoriesXDG.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<ZSystemDirectoriesXDG> s_registration(ZSystemDirectories::kClassName);

// The root set by the application or a test; empty for the XDG folders.
struct Root {
  std::mutex mutex;
  std::string path;
};

Root& root() {
  static Root s_root;
  return s_root;
}

// The application's folders; an empty one is unknown.
struct Folders {
  std::string documents;
  std::string supportBase;
  std::string caches;
  std::string resources;
  std::string preferences;
};

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return withoutTrailingSlashes(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return withoutTrailingSlashes(found->pw_dir);
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rule: relative values are ignored), else its default under the home folder.
std::string xdgFolder(const char* variable, const char* defaultUnderHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return withoutTrailingSlashes(value);
  const std::string home = homeFolder();
  return home.empty() ? std::string() : home + "/" + defaultUnderHome;
}

Folders folders() {
  std::string rootPath;
  {
    std::lock_guard lock(root().mutex);
    rootPath = root().path;
  }
  if (!rootPath.empty())
    return {rootPath + "/Documents", rootPath + "/Application Support", rootPath + "/Caches", rootPath + "/Resources",
            rootPath + "/Preferences"};
  Folders result;
  const std::string data = xdgFolder("XDG_DATA_HOME", ".local/share");
  if (!data.empty()) {
    const std::string own = data + "/" + kZBundleIdentifier;
    result.documents = own + "/Documents";
    result.supportBase = data;
    result.resources = own + "/Resources";
  }
  const std::string cache = xdgFolder("XDG_CACHE_HOME", ".cache");
  if (!cache.empty()) result.caches = cache + "/" + kZBundleIdentifier;
  const std::string config = xdgFolder("XDG_CONFIG_HOME", ".config");
  if (!config.empty()) result.preferences = config + "/" + kZBundleIdentifier;
  return result;
}

// An unset folder has no path.
ZSmartPtr<ZString> pathOrNull(const std::string& path) { return path.empty() ? nullptr : zString(path); }

// Makes the folder with its intermediates: 0 also when it exists already.
int32_t makeFolder(const ZString* path) {
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  return manager && path ? manager->createDirectoryAtPath(path, true, nullptr) : kZResultFail;
}

// A name that stays one entry of the folder it is joined to.
bool isPlainName(const ZString* name) {
  std::string bytes;
  if (!zFileSystemPath(name, &bytes)) return false;
  return !bytes.empty() && bytes != "." && bytes != ".." && bytes.find('/') == std::string::npos;
}

}  // namespace

void ZSystemDirectoriesXDG::setRootDirectory(const ZString* path) {
  std::string bytes;
  if (path && !zFileSystemPath(path, &bytes)) return;
  std::lock_guard lock(root().mutex);
  root().path = bytes.empty() ? std::string() : withoutTrailingSlashes(bytes);
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::preferencesDirectory() { return pathOrNull(folders().preferences); }

ZSmartPtr<ZString> ZSystemDirectoriesXDG::executablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return nullptr;
    if (static_cast<size_t>(length) < buffer.size()) return pathOrNull(std::string(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::documentsDirectory() {
  ZSmartPtr<ZString> folder = pathOrNull(folders().documents);
  if (!folder) return nullptr;
  // Always there on a phone; made here on first use. A folder that cannot be
  // made still has its path, and the caller's own access reports the cause.
  makeFolder(folder.get());
  return folder->stringByAppendingString(zString("/").get());
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::resourcesDirectory() {
  ZSmartPtr<ZString> folder = pathOrNull(folders().resources);
  return folder ? folder->stringByAppendingString(zString("/").get()) : nullptr;
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::applicationSupportDirectory(const ZString* name) {
  // The name is joined to the support folder: "..", a "/" or an empty name
  // would put the folder somewhere else.
  if (!isPlainName(name)) {
    zLog("ZSystemDirectoriesXDG", nullptr, 1, "applicationSupportDirectory: refused the name [%s].",
         name && name->utf8String() ? name->utf8String() : "NULL");
    return nullptr;
  }
  ZSmartPtr<ZString> base = pathOrNull(folders().supportBase);
  if (!base) return nullptr;
  ZSmartPtr<ZString> folder = base->stringByAppendingPathComponent(name);
  return makeFolder(folder.get()) == 0 ? folder : nullptr;
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::cachesDirectory() {
  ZSmartPtr<ZString> folder = pathOrNull(folders().caches);
  if (folder) makeFolder(folder.get());
  return folder;
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::temporaryDirectory() {
  const char* folder = std::getenv("TMPDIR");
  return pathOrNull(folder && folder[0] == '/' ? withoutTrailingSlashes(folder) : std::string("/tmp"));
}

ZSmartPtr<ZString> ZSystemDirectoriesXDG::volumesDirectory() { return ZString::createWithUTF8String("/media"); }
