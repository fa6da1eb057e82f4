#include "app/settings/CYPrivateKeyFile.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/ZFileManager.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "ssh/ZSSHSession.h"

namespace {

constexpr char kSSHKeysFolderName[] = "sshKeys";

// The path with every link and "." or ".." resolved; empty when it does not
// name an existing file or folder.
std::string canonicalPath(const ZString* path) {
  const char* text = path ? path->fileSystemRepresentation() : nullptr;
  if (!text || !*text) return std::string();
  char resolved[PATH_MAX];
  return realpath(text, resolved) ? std::string(resolved) : std::string();
}

bool isInside(const std::string& path, const ZString* folder) {
  const std::string base = canonicalPath(folder);
  if (base.empty()) return false;
  const std::string prefix = base == "/" ? base : base + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

ZSmartPtr<ZString> cySSHKeysFolder() {
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> support =
      directories ? directories->applicationSupportDirectory(zString(kZBundleIdentifier).get()) : nullptr;
  return support ? support->stringByAppendingPathComponent(zString(kSSHKeysFolderName).get()) : nullptr;
}

ZSmartPtr<ZData> cyReadPrivateKeyFile(const ZString* path) {
  const std::string canonical = canonicalPath(path);
  if (canonical.empty()) return nullptr;
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> documents = directories ? directories->documentsDirectory() : nullptr;
  if (!isInside(canonical, documents.get()) && !isInside(canonical, cySSHKeysFolder().get())) return nullptr;
  ZSmartPtr<ZFileManager> files = ZFileManager::defaultManager();
  ZSmartPtr<ZData> contents = files ? files->contentsAtPath(zString(canonical).get()) : nullptr;
  if (!contents) return nullptr;
  ZSmartPtr<ZString> text = ZString::createWithData(contents.get(), kZStringEncodingUTF8);
  return ZSSHSession::isSupportedPrivateKey(text.get()) == 0 ? contents : nullptr;
}
