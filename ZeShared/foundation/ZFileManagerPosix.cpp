#include "foundation/ZFileManagerPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZError.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

ZClassRegistration<ZFileManagerPosix> s_managerRegistration(ZFileManager::kClassName);
ZClassRegistration<ZDirectoryEnumeratorPosix> s_enumeratorRegistration(ZDirectoryEnumerator::kClassName);

constexpr char kTag[] = "FileManagerPosix";

template <class... Args>
void logError(const char* format, const Args&... args) {
  zLog(kTag, nullptr, 1, format, args...);
}

// Retries a call that a signal interrupted.
template <class Call>
auto retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A name the system gave as text; null when the bytes are not UTF-8, which no
// string can hold.
ZSmartPtr<ZString> nameFromBytes(const char* bytes, size_t length) {
  return ZString::createWithBytes(bytes, length, kZStringEncodingUTF8);
}

ZSmartPtr<ZDate> dateOf(const statx_timestamp& time) {
  return ZDate::createWithSecondsSince1970(static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9);
}

// A date as a file time; false for a date no file time can hold.
bool timeOf(const ZDate* date, timespec* time) {
  const double seconds = date->secondsSince1970();
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e17) return false;
  double whole = std::floor(seconds);
  long nanoseconds = std::lround((seconds - whole) * 1e9);
  if (nanoseconds >= 1000000000L) {
    whole += 1;
    nanoseconds -= 1000000000L;
  }
  time->tv_sec = static_cast<time_t>(whole);
  time->tv_nsec = nanoseconds;
  return true;
}

bool keyIs(const ZObject* key, const ZString* name) { return ZObject::isEqualObjects(key, name); }

// Linux keeps extended attributes in namespaces and lets ordinary processes
// write only "user."; a name from another system ("com.apple.progress...")
// goes there.
std::string linuxAttributeName(const char* name) {
  static constexpr std::string_view kNamespaces[] = {"user.", "trusted.", "security.", "system."};
  const std::string_view text(name);
  for (std::string_view space : kNamespaces)
    if (text.starts_with(space)) return std::string(text);
  return "user." + std::string(text);
}

// The names in an open directory, read in full before anything in it
// changes, so entries removed or added on the way are neither skipped nor
// seen twice. The descriptor stays open and owned by the caller.
int32_t readNames(int directory, std::vector<std::pair<std::string, uint8_t>>* names) {
  const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return zResultFromErrno();
  DIR* stream = fdopendir(copy);
  if (!stream) {
    const int32_t result = zResultFromErrno();
    ::close(copy);
    return result;
  }
  // The duplicate shares the read position: start from the first entry.
  rewinddir(stream);
  int32_t result = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(stream);
    if (!entry) {
      if (errno != 0) result = zResultFromErrno();
      break;
    }
    if (!isDotOrDotDot(entry->d_name)) names->emplace_back(entry->d_name, entry->d_type);
  }
  closedir(stream);
  return result;
}

// The entry's type code, asking the file system when the directory did not say.
uint8_t entryType(int directory, const std::string& name, uint8_t type) {
  if (type != DT_UNKNOWN) return type;
  struct stat status;
  if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  return static_cast<uint8_t>((status.st_mode & S_IFMT) >> 12);
}

// --- Removal.

// Empties an open directory, depth first. A failed unlink or rmdir ends the
// walk with its code; a directory that cannot be opened or read is recorded
// (-8 when access is denied, else -1) and left, and the walk goes on.
int32_t removeContents(int directory, int32_t* recorded) {
  std::vector<std::pair<std::string, uint8_t>> names;
  if (readNames(directory, &names) != 0) *recorded = kZResultFail;
  for (const auto& listed : names) {
    const std::string& name = listed.first;
    const uint8_t type = entryType(directory, name, listed.second);
    if (type == DT_DIR) {
      // O_NOFOLLOW: a folder swapped for a link since it was listed is never
      // entered, so the walk cannot leave the tree.
      const int child =
          retrying([&] { return openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
      if (child < 0) {
        *recorded = errno == EACCES || errno == EPERM ? kZResultNoPermission : kZResultFail;
        continue;
      }
      const int32_t result = removeContents(child, recorded);
      ::close(child);
      if (result != 0) return result;
      if (unlinkat(directory, name.c_str(), AT_REMOVEDIR) != 0) return zResultFromErrno();
    } else if (unlinkat(directory, name.c_str(), 0) != 0) {
      // Links, files, FIFOs, sockets and devices all go: a tree that keeps
      // any of them could never be removed.
      if (errno != ENOENT) return zResultFromErrno();
    }
  }
  return 0;
}

// --- Copying.

// A copy of one tree. Inside the tree links are recreated, never followed;
// the source folders on the way down are remembered, so a folder that turns
// up inside itself (a bind mount) ends the copy instead of looping.
class TreeCopier {
 public:
  // Copies the item that `status` describes from (sourceFolder, sourceName)
  // to (destinationFolder, destinationName). The top item's link is followed
  // when followSource is set.
  int32_t copy(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
               const char* destinationName, bool followSource);

 private:
  int32_t copyFolder(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                     const char* destinationName, bool followSource);
  int32_t copyFile(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                   const char* destinationName, bool followSource);
  int32_t copyLink(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                   const char* destinationName);
  int32_t copySpecial(const struct stat& status, int destinationFolder, const char* destinationName);
  // Makes room for a new non-folder item: an existing file, link or special
  // item of that name goes (it is being replaced), a folder stays and fails
  // the copy with -503.
  static int32_t clearDestination(int destinationFolder, const char* destinationName);
  static int32_t copyData(int from, int to);
  static void copyExtendedAttributes(int from, int to, const char* name);
  static void copyModeAndTimes(int to, const struct stat& status, const char* name);

  std::vector<std::pair<dev_t, ino_t>> m_folders;
};

int32_t TreeCopier::copy(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                         const char* destinationName, bool followSource) {
  switch (status.st_mode & S_IFMT) {
    case S_IFDIR: return copyFolder(sourceFolder, sourceName, status, destinationFolder, destinationName, followSource);
    case S_IFREG: return copyFile(sourceFolder, sourceName, status, destinationFolder, destinationName, followSource);
    case S_IFLNK: return copyLink(sourceFolder, sourceName, status, destinationFolder, destinationName);
    default: return copySpecial(status, destinationFolder, destinationName);
  }
}

int32_t TreeCopier::copyFolder(int sourceFolder, const char* sourceName, const struct stat& status,
                               int destinationFolder, const char* destinationName, bool followSource) {
  for (const auto& [device, inode] : m_folders) {
    if (device == status.st_dev && inode == status.st_ino) {
      logError("copy: %s lies inside itself.", sourceName);
      return kZResultFail;
    }
  }
  const int nofollow = followSource ? 0 : O_NOFOLLOW;
  const int from =
      retrying([&] { return openat(sourceFolder, sourceName, O_RDONLY | O_DIRECTORY | nofollow | O_CLOEXEC); });
  if (from < 0) return zResultFromErrno();
  struct stat opened;
  if (fstat(from, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
    // Replaced since it was looked at.
    ::close(from);
    return kZResultFail;
  }
  // Owner-only while it is filled; the source's mode comes last, so a
  // read-only folder can still receive its contents.
  if (mkdirat(destinationFolder, destinationName, S_IRWXU) != 0) {
    // An existing folder is merged into; anything else in the way stays and
    // fails the copy.
    int32_t result = zResultFromErrno();
    struct stat existing;
    if (errno == EEXIST && fstatat(destinationFolder, destinationName, &existing, AT_SYMLINK_NOFOLLOW) == 0)
      result = S_ISDIR(existing.st_mode) ? 0 : kZResultFileExists;
    if (result != 0) {
      ::close(from);
      return result;
    }
  }
  const int to = retrying(
      [&] { return openat(destinationFolder, destinationName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (to < 0) {
    const int32_t result = zResultFromErrno();
    ::close(from);
    return result;
  }
  m_folders.emplace_back(status.st_dev, status.st_ino);
  std::vector<std::pair<std::string, uint8_t>> names;
  int32_t result = readNames(from, &names);
  for (size_t i = 0; result == 0 && i < names.size(); ++i) {
    const char* name = names[i].first.c_str();
    struct stat entry;
    if (fstatat(from, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since it was listed: nothing to copy.
      if (errno == ENOENT) continue;
      result = zResultFromErrno();
      break;
    }
    result = copy(from, name, entry, to, name, false);
  }
  m_folders.pop_back();
  if (result == 0) {
    copyExtendedAttributes(from, to, destinationName);
    copyModeAndTimes(to, status, destinationName);
  }
  ::close(to);
  ::close(from);
  return result;
}

int32_t TreeCopier::copyFile(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                             const char* destinationName, bool followSource) {
  const int nofollow = followSource ? 0 : O_NOFOLLOW;
  // O_NONBLOCK: should a FIFO have taken the file's place since it was looked
  // at, the open must not wait for a writer. It changes nothing for a file.
  const int from =
      retrying([&] { return openat(sourceFolder, sourceName, O_RDONLY | O_NONBLOCK | nofollow | O_CLOEXEC); });
  if (from < 0) return zResultFromErrno();
  struct stat opened;
  if (fstat(from, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(from);
    return kZResultFail;
  }
  int32_t result = clearDestination(destinationFolder, destinationName);
  // O_EXCL and O_NOFOLLOW: the copy is a new file of its own, never written
  // through a link that someone placed at the destination.
  const int to = result != 0 ? -1 : retrying([&] {
    return openat(destinationFolder, destinationName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
  });
  if (result == 0 && to < 0) result = zResultFromErrno();
  if (result == 0) {
    result = copyData(from, to);
    if (result == 0) {
      copyExtendedAttributes(from, to, destinationName);
      copyModeAndTimes(to, status, destinationName);
    } else {
      // A partial copy must not pass for the file.
      unlinkat(destinationFolder, destinationName, 0);
    }
  }
  if (to >= 0) ::close(to);
  ::close(from);
  return result;
}

int32_t TreeCopier::copyLink(int sourceFolder, const char* sourceName, const struct stat& status, int destinationFolder,
                             const char* destinationName) {
  std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
  for (;;) {
    const ssize_t length = readlinkat(sourceFolder, sourceName, target.data(), target.size());
    if (length < 0) return zResultFromErrno();
    if (static_cast<size_t>(length) < target.size()) {
      target[static_cast<size_t>(length)] = '\0';
      break;
    }
    target.resize(target.size() * 2);
  }
  if (const int32_t result = clearDestination(destinationFolder, destinationName)) return result;
  if (symlinkat(target.data(), destinationFolder, destinationName) != 0) return zResultFromErrno();
  const timespec times[2] = {status.st_atim, status.st_mtim};
  utimensat(destinationFolder, destinationName, times, AT_SYMLINK_NOFOLLOW);
  return 0;
}

int32_t TreeCopier::copySpecial(const struct stat& status, int destinationFolder, const char* destinationName) {
  if (const int32_t result = clearDestination(destinationFolder, destinationName)) return result;
  if (mknodat(destinationFolder, destinationName, status.st_mode, status.st_rdev) != 0) return zResultFromErrno();
  const timespec times[2] = {status.st_atim, status.st_mtim};
  utimensat(destinationFolder, destinationName, times, AT_SYMLINK_NOFOLLOW);
  return 0;
}

int32_t TreeCopier::clearDestination(int destinationFolder, const char* destinationName) {
  struct stat existing;
  if (fstatat(destinationFolder, destinationName, &existing, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : zResultFromErrno();
  if (S_ISDIR(existing.st_mode)) return kZResultFileExists;
  if (unlinkat(destinationFolder, destinationName, 0) != 0 && errno != ENOENT) return zResultFromErrno();
  return 0;
}

int32_t TreeCopier::copyData(int from, int to) {
  // In the kernel where it can (reflinks on file systems that share blocks);
  // by hand where it cannot, from wherever the kernel stopped.
  for (;;) {
    const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return zResultFromErrno();
    break;
  }
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    const ssize_t count = retrying([&] { return ::read(from, buffer.data(), buffer.size()); });
    if (count < 0) return zResultFromErrno();
    if (count == 0) return 0;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written =
          retrying([&] { return ::write(to, buffer.data() + done, static_cast<size_t>(count - done)); });
      if (written < 0) return zResultFromErrno();
      done += written;
    }
  }
}

void TreeCopier::copyExtendedAttributes(int from, int to, const char* name) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  for (size_t offset = 0; offset < static_cast<size_t>(size); offset += std::strlen(names.data() + offset) + 1) {
    const char* attribute = names.data() + offset;
    const ssize_t length = fgetxattr(from, attribute, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    const ssize_t read = fgetxattr(from, attribute, value.data(), value.size());
    if (read < 0) continue;
    // Some namespaces are closed to ordinary processes and some file systems
    // keep no attributes: the copy stands without them.
    if (fsetxattr(to, attribute, value.data(), static_cast<size_t>(read), 0) != 0)
      zLog(kTag, nullptr, 2, "copy: extended attribute %s of %s not kept: %s.", attribute, name,
           zResultCodeMessage(zResultFromErrno()));
  }
}

void TreeCopier::copyModeAndTimes(int to, const struct stat& status, const char* name) {
  // File systems without POSIX modes (FAT) refuse: the contents are what
  // counts, so the copy stands.
  if (fchmod(to, status.st_mode & 07777) != 0)
    logError("copy: mode of %s not kept: %s.", name, zResultCodeMessage(zResultFromErrno()));
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (futimens(to, times) != 0)
    logError("copy: times of %s not kept: %s.", name, zResultCodeMessage(zResultFromErrno()));
}

// The place a path names, its last component not followed: the real path of
// its folder and the name. Empty when the folder cannot be resolved.
std::string resolvedLocation(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return {};
  std::string location = name.empty() || name == "." ? std::string(real) : joined(real, name);
  std::free(real);
  return location;
}

bool isInside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.starts_with(prefix);
}

// Copies source to destination; followSource says whether a link given as
// the source is followed or copied as a link.
int32_t copyTree(const std::string& source, const std::string& destination, bool followSource) {
  struct stat status;
  if ((followSource ? stat(source.c_str(), &status) : lstat(source.c_str(), &status)) != 0) return zResultFromErrno();
  // The source as the place it is: its real path when followed, its folder's
  // real path and its name otherwise.
  std::string sourceLocation;
  if (followSource) {
    if (char* real = realpath(source.c_str(), nullptr)) {
      sourceLocation = real;
      std::free(real);
    }
  } else {
    sourceLocation = resolvedLocation(source);
  }
  const std::string destinationLocation = resolvedLocation(destination);
  if (sourceLocation.empty() || destinationLocation.empty()) return zResultFromErrno();
  // Onto itself the copy would replace what it reads; into itself it would
  // copy its own output for ever.
  const bool intoItself =
      S_ISDIR(status.st_mode) ? isInside(destinationLocation, sourceLocation) : destinationLocation == sourceLocation;
  struct stat existing;
  const bool sameItem = lstat(destination.c_str(), &existing) == 0 && existing.st_dev == status.st_dev &&
                        existing.st_ino == status.st_ino;
  if (intoItself || sameItem) return kZResultInvalidArguments;
  TreeCopier copier;
  return copier.copy(AT_FDCWD, source.c_str(), status, AT_FDCWD, destination.c_str(), followSource);
}

// A free name beside the destination for a copy that replaces it in one rename.
std::string temporaryNameBeside(const std::string& destination) {
  static std::atomic<uint32_t> s_counter{0};
  std::string trimmed = destination;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  for (;;) {
    std::string candidate = trimmed + ".moving-" + std::to_string(getpid()) + "-" + std::to_string(++s_counter);
    struct stat status;
    if (lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
  }
}

}  // namespace

// --- Directories and existence.

int32_t ZFileManagerPosix::createDirectoryAtPath(const ZString* path, bool withIntermediates,
                                                 const ZDictionary* attributes) {
  if (!path) return kZResultInvalidArguments;
  ZSmartPtr<ZMutableArray> components = path->pathComponents();
  const uint64_t count = components->count();
  std::string full;
  if (count == 0 || !zFileSystemPath(path, &full)) return kZResultInvalidArguments;
  mode_t mode = 0777;
  if (attributes) {
    if (ZSmartPtr<ZNumber> permissions = attributes->objectForKeyAs<ZNumber>(kZFilePosixPermissions))
      mode = static_cast<mode_t>(permissions->unsignedIntValue() & 0xFFFF);
  }
  if (!withIntermediates) {
    if (mkdir(full.c_str(), mode) != 0) {
      const int32_t result = zResultFromErrno();
      logError("mkdir(%s) 1 error: %s.", full.c_str(), zResultCodeMessage(result));
      return result;
    }
    return 0;
  }

  std::vector<std::string> prefixes;
  std::string prefix;
  for (uint64_t i = 0; i < count; ++i) {
    std::string component;
    if (!zFileSystemPath(zCastBorrowed<ZString>(components->objectAtIndexNoRetain(i)), &component))
      return kZResultInvalidArguments;
    prefix = component == "/" ? component : prefix.empty() ? component : joined(prefix, component);
    prefixes.push_back(prefix);
  }
  size_t existing = 0;
  struct stat status;
  while (existing < prefixes.size() && stat(prefixes[existing].c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return kZResultFail;
    ++existing;
  }
  // Folders on the way take the mode asked for too; only the owner's write
  // and search bits are added, without which the next folder could not be
  // made in them.
  const mode_t intermediateMode = mode | S_IWUSR | S_IXUSR;
  for (size_t i = existing; i < prefixes.size(); ++i) {
    const char* folder = prefixes[i].c_str();
    if (mkdir(folder, i + 1 == prefixes.size() ? mode : intermediateMode) == 0) continue;
    // Another process may have made it meanwhile.
    if (errno == EEXIST && stat(folder, &status) == 0 && S_ISDIR(status.st_mode)) continue;
    const int32_t result = zResultFromErrno();
    logError(i == existing ? "mkdir(%s) 1 error: %s." : "mkdir(%s) 2 error: %s.", folder, zResultCodeMessage(result));
    return result;
  }
  return 0;
}

bool ZFileManagerPosix::fileExistsAtPath(const ZString* path, bool* isDirectory) {
  return itemExistsAtPath(path, true, isDirectory);
}

bool ZFileManagerPosix::itemExistsAtPath(const ZString* path, bool followLinks, bool* isDirectory) {
  std::string bytes;
  if (!zFileSystemPath(path, &bytes)) return false;
  struct stat status;
  if ((followLinks ? stat(bytes.c_str(), &status) : lstat(bytes.c_str(), &status)) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(status.st_mode);
  return true;
}

bool ZFileManagerPosix::isSymbolicLinkAtPath(const ZString* path) {
  std::string bytes;
  if (!zFileSystemPath(path, &bytes) || bytes.empty()) return false;
  struct stat status;
  return lstat(bytes.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// --- Attributes.

ZSmartPtr<ZMutableDictionary> ZFileManagerPosix::attributesOfItemAtPath(const ZString* path, ZSmartPtr<ZError>* error) {
  std::string bytes;
  int32_t result = kZResultInvalidArguments;
  struct statx status;
  if (zFileSystemPath(path, &bytes)) {
    result = statx(AT_FDCWD, bytes.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0
                 ? 0
                 : zResultFromErrno();
  }
  if (result != 0) {
    if (error) *error = ZError::create(result, nullptr);
    return nullptr;
  }
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  attributes->setObjectForKey(zFileManagerTypeWord((status.stx_mode & S_IFMT) >> 12), kZFileManagerFileType);
  attributes->setObjectForKey(ZNumber::numberWithLongLong(static_cast<int64_t>(status.stx_size)),
                              kZFileManagerFileSize);
  // Not every file system records a birth time.
  if (status.stx_mask & STATX_BTIME)
    attributes->setObjectForKey(dateOf(status.stx_btime), kZFileManagerFileCreationDate);
  attributes->setObjectForKey(dateOf(status.stx_mtime), kZFileManagerFileModificationDate);
  attributes->setObjectForKey(dateOf(status.stx_ctime), kZFileManagerAttributeModificationDate);
  attributes->setObjectForKey(ZNumber::numberWithUnsignedInt(status.stx_uid), kZFileOwnerAccountID);
  attributes->setObjectForKey(ZNumber::numberWithUnsignedInt(status.stx_gid), kZFileGroupOwnerAccountID);
  attributes->setObjectForKey(ZNumber::numberWithInt(status.stx_mode & 0xFFFF), kZFilePosixPermissions);
  return attributes;
}

int32_t ZFileManagerPosix::setAttributesOfItemAtPath(const ZDictionary* attributes, const ZString* path) {
  if (!attributes || !path) return kZResultFail;
  std::string bytes;
  if (!zFileSystemPath(path, &bytes)) return kZResultInvalidArguments;
  const char* file = bytes.c_str();
  int32_t result = 0;
  ZDictionaryIterator keys(attributes, true);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    ZSmartPtr<ZObject> value = attributes->objectForKey(key.get());
    ZNumber* number = zCastBorrowed<ZNumber>(value.get());
    ZDate* date = zCastBorrowed<ZDate>(value.get());
    if (keyIs(key.get(), kZFilePosixPermissions)) {
      if (!number) return kZResultInvalidArguments;
      if (chmod(file, number->unsignedIntValue()) != 0) result = zResultFromErrno();
    } else if (keyIs(key.get(), kZFileOwnerAccountID)) {
      if (!number) return kZResultInvalidArguments;
      if (chown(file, number->unsignedIntValue(), static_cast<gid_t>(-1)) != 0) result = zResultFromErrno();
    } else if (keyIs(key.get(), kZFileGroupOwnerAccountID)) {
      if (!number) return kZResultInvalidArguments;
      if (chown(file, static_cast<uid_t>(-1), number->unsignedIntValue()) != 0) result = zResultFromErrno();
    } else if (keyIs(key.get(), kZFileManagerMacOSXExtendedAttribute)) {
      ZDictionary* entry = zCastBorrowed<ZDictionary>(value.get());
      ZSmartPtr<ZString> name = entry ? entry->stringForKey(ZString::createWithUTF8String("key").get()) : nullptr;
      ZSmartPtr<ZString> text = entry ? entry->stringForKey(ZString::createWithUTF8String("value").get()) : nullptr;
      const char* nameBytes = name ? name->utf8String() : nullptr;
      const std::string attributeName = nameBytes ? linuxAttributeName(nameBytes) : std::string();
      const char* textBytes = text ? text->utf8String() : nullptr;
      if (!nameBytes || !textBytes) return kZResultInvalidArguments;
      if (setxattr(file, attributeName.c_str(), textBytes, std::strlen(textBytes), 0) != 0)
        logError("setxattr() failed with %s.", zResultCodeMessage(zResultFromErrno()));
    } else if (keyIs(key.get(), kZFileManagerFileModificationDate)) {
      if (!date) return kZResultInvalidArguments;
      timespec times[2] = {{0, UTIME_OMIT}, {}};
      if (!timeOf(date, &times[1]))
        logError("utimensat(%s) failed with %s.", file, zResultCodeMessage(kZResultInvalidArguments));
      else if (utimensat(AT_FDCWD, file, times, 0) != 0)
        logError("utimensat(%s) failed with %s.", file, zResultCodeMessage(zResultFromErrno()));
    } else if (keyIs(key.get(), kZFileManagerFileCreationDate)) {
      if (!date) return kZResultInvalidArguments;
      // Linux records a file's birth time and never lets it be set.
      logError("Setting the creation date of %s failed: Linux keeps birth times read-only.", file);
    } else if (keyIs(key.get(), kZFileManagerAttributeModificationDate)) {
      if (!date) return kZResultInvalidArguments;
      // The status change time is the kernel's own, moved by every change.
      logError("Setting the attribute modification date of %s failed: Linux sets it itself.", file);
    } else if (keyIs(key.get(), kZFileManagerHidden)) {
      // A file is hidden on Linux by a name that starts with ".", not by a flag.
      logError("Setting the hidden flag of %s to %d failed: Linux has no hidden flag.", file,
               number && number->boolValue() ? 1 : 0);
    } else {
      ZString* keyText = zCastBorrowed<ZString>(key.get());
      ZSmartPtr<ZString> text = keyText ? ZSmartPtr<ZString>(keyText) : key->description();
      logError("setAttributesOfItemAtPath: unknown attribute: [%s].", text->utf8String());
    }
  }
  return result;
}

// --- Removal, listing, enumeration.

int32_t ZFileManagerPosix::removeItemAtPath(const ZString* path) {
  std::string bytes;
  if (!zFileSystemPath(path, &bytes) || bytes.empty()) return kZResultInvalidArguments;
  // lstat: a link is removed itself, whether its target exists or not.
  struct stat status;
  if (lstat(bytes.c_str(), &status) != 0) return zResultFromErrno();
  if (!S_ISDIR(status.st_mode)) {
    if (remove(bytes.c_str()) != 0) {
      const int32_t result = zResultFromErrno();
      logError("remove() error: %s.", zResultCodeMessage(result));
      return result;
    }
    return 0;
  }
  const int folder = retrying([&] { return open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (folder < 0) return errno == EACCES || errno == EPERM ? kZResultNoPermission : zResultFromErrno();
  int32_t recorded = 0;
  const int32_t result = removeContents(folder, &recorded);
  ::close(folder);
  if (result != 0) return result;
  if (rmdir(bytes.c_str()) != 0) return zResultFromErrno();
  return recorded;
}

ZSmartPtr<ZMutableArray> ZFileManagerPosix::contentsOfDirectoryAtPath(const ZString* path, ZSmartPtr<ZError>* error) {
  std::string bytes;
  if (!zFileSystemPath(path, &bytes)) {
    if (error) *error = ZError::create(kZResultInvalidArguments, nullptr);
    return nullptr;
  }
  DIR* directory = opendir(bytes.c_str());
  if (!directory) {
    if (error) *error = ZError::create(zResultFromErrno(), nullptr);
    return nullptr;
  }
  ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
  while (const dirent* entry = readdir(directory)) {
    if (isDotOrDotDot(entry->d_name)) continue;
    if (ZSmartPtr<ZString> name = nameFromBytes(entry->d_name, std::strlen(entry->d_name))) {
      names->addObject(name);
    } else {
      logError("contentsOfDirectoryAtPath: skipped an entry of %s whose name is not UTF-8.", bytes.c_str());
    }
  }
  if (closedir(directory) != 0) logError("closedir() error: %s.", zResultCodeMessage(zResultFromErrno()));
  return names;
}

int32_t ZFileManagerPosix::openEnumeratorAtPath(const ZString* path, ZSmartPtr<ZDirectoryEnumerator>* enumerator) {
  ZSmartPtr<ZDirectoryEnumeratorPosix> created = ZDirectoryEnumeratorPosix::create(path, this);
  const int32_t result = created->open();
  if (result != 0) return result;
  if (enumerator) *enumerator = std::move(created);
  return 0;
}

// --- Copying, moving, links.

int32_t ZFileManagerPosix::copyItemAtPath(const ZString* source, const ZString* destination) {
  std::string from;
  std::string to;
  if (!zFileSystemPath(source, &from) || !zFileSystemPath(destination, &to) || from.empty() || to.empty())
    return kZResultInvalidArguments;
  const int32_t result = copyTree(from, to, true);
  if (result != 0) logError("copy of %s to %s failed: %s.", from.c_str(), to.c_str(), zResultCodeMessage(result));
  return result;
}

int32_t ZFileManagerPosix::moveItemAtPath(const ZString* source, const ZString* destination) {
  std::string from;
  std::string to;
  if (!zFileSystemPath(source, &from) || !zFileSystemPath(destination, &to) || from.empty() || to.empty())
    return kZResultInvalidArguments;
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) {
    const int32_t result = zResultFromErrno();
    logError("rename() error: %s.", zResultCodeMessage(result));
    return result;
  }
  // Another file system: the copy is made beside the destination and renamed
  // over it in one step, so the destination is never half written; the
  // source goes only once the copy stands.
  const std::string temporary = temporaryNameBeside(to);
  int32_t result = copyTree(from, temporary, false);
  if (result == 0 && rename(temporary.c_str(), to.c_str()) != 0) result = zResultFromErrno();
  if (result != 0) {
    ZSmartPtr<ZString> leftover = ZString::createWithUTF8String(temporary.c_str());
    struct stat status;
    if (leftover && lstat(temporary.c_str(), &status) == 0) removeItemAtPath(leftover.get());
    logError("move of %s to %s failed: %s.", from.c_str(), to.c_str(), zResultCodeMessage(result));
    return result;
  }
  result = removeItemAtPath(source);
  if (result != 0)
    logError("move of %s: the copy stands, the source remains: %s.", from.c_str(), zResultCodeMessage(result));
  return result;
}

int32_t ZFileManagerPosix::createSymbolicLinkAtPath(const ZString* path, const ZString* destination) {
  std::string link;
  if (!zFileSystemPath(path, &link) || link.empty()) return kZResultInvalidArguments;
  std::string target;
  if (!zFileSystemPath(destination, &target) || target.empty()) {
    zLog(kTag, nullptr, 2, "linkToPath invalid!");
    return kZResultInvalidArguments;
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    const int32_t result = zResultFromErrno();
    logError("symlink() error: %s.", zResultCodeMessage(result));
    return result;
  }
  return 0;
}

int32_t ZFileManagerPosix::destinationOfSymbolicLinkAtPath(const ZString* path, ZSmartPtr<ZString>* destination) {
  std::string link;
  if (!zFileSystemPath(path, &link) || link.empty()) return kZResultFail;
  // The whole target, however long: a cut one would name another file.
  std::vector<char> target(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length < 0) {
      const int32_t result = zResultFromErrno();
      logError("readlink() error: %s.", zResultCodeMessage(result));
      return result;
    }
    if (static_cast<size_t>(length) < target.size()) {
      ZSmartPtr<ZString> text = nameFromBytes(target.data(), static_cast<size_t>(length));
      if (!text) return kZResultFail;
      if (destination) *destination = std::move(text);
      return 0;
    }
    target.resize(target.size() * 2);
  }
}

// --- ZDirectoryEnumeratorPosix.

ZDirectoryEnumeratorPosix::ZDirectoryEnumeratorPosix(const ZString* path, ZFileManager* manager)
    : m_path(path), m_manager(manager) {}

ZDirectoryEnumeratorPosix::~ZDirectoryEnumeratorPosix() {
  if (m_directory && closedir(m_directory) != 0)
    zLog("ZDirectoryEnumeratorPosix", nullptr, 1, "closedir() error: %s.", zResultCodeMessage(zResultFromErrno()));
}

ZSmartPtr<ZDirectoryEnumeratorPosix> ZDirectoryEnumeratorPosix::create(const ZString* path, ZFileManager* manager) {
  return ZSmartPtr<ZDirectoryEnumeratorPosix>(new ZDirectoryEnumeratorPosix(path, manager));
}

int32_t ZDirectoryEnumeratorPosix::open() {
  if (m_directory) return 0;
  std::string bytes;
  if (!zFileSystemPath(m_path.get(), &bytes)) return kZResultInvalidArguments;
  m_directory = opendir(bytes.c_str());
  return m_directory ? 0 : zResultFromErrno();
}

ZSmartPtr<ZObject> ZDirectoryEnumeratorPosix::nextObject() {
  m_name = nullptr;
  m_attributes = nullptr;
  m_size = -1;
  m_entryName.clear();
  m_entryType = DT_UNKNOWN;
  if (!m_directory) return nullptr;
  while (const dirent* entry = readdir(m_directory)) {
    if (isDotOrDotDot(entry->d_name)) continue;
    ZSmartPtr<ZString> name = nameFromBytes(entry->d_name, std::strlen(entry->d_name));
    if (!name) {
      logError("enumerator: skipped an entry whose name is not UTF-8.");
      continue;
    }
    m_entryName = entry->d_name;
    m_entryType = entryType(dirfd(m_directory), m_entryName, entry->d_type);
    m_name = name;
    return name;
  }
  return nullptr;
}

int64_t ZDirectoryEnumeratorPosix::fileSize() {
  if (m_size < 0 && m_directory && !m_entryName.empty()) {
    struct stat status;
    if (fstatat(dirfd(m_directory), m_entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) m_size = status.st_size;
  }
  return m_size;
}

ZString* ZDirectoryEnumeratorPosix::fileType() { return zFileManagerTypeWord(m_entryType); }

ZSmartPtr<ZDictionary> ZDirectoryEnumeratorPosix::fileAttributes() {
  if (!m_attributes && m_name && m_manager) {
    // The name is one entry of the directory, so the joined path stays in it.
    ZSmartPtr<ZString> path = m_path->stringByAppendingPathComponent(m_name.get());
    m_attributes = m_manager->attributesOfItemAtPath(path.get(), nullptr);
  }
  return m_attributes;
}
