// Listing replies (JSON) applied to a store's folder, the way a hostile
// storage server would send them. Every run starts from the same folder with
// a pending local write and a pending removal; whatever the entries say,
// nothing outside the root folder is written or removed, every name to be
// fetched lies inside it, and the pending write is never touched.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZString.h"
#include "http/ZCloudContentHash.h"
#include "http/ZCloudSyncFolder.h"
#include "http/ZDropboxLocalState.h"
#include "http/ZJSON.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPendingText[] = "pending local write";
constexpr char kOutsideText[] = "outside the store";

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<none>";
}

void require(bool condition) {
  if (!condition) std::abort();
}

struct Place {
  fs::path base;
  fs::path root;
  fs::path outside;

  Place() {
    std::string pattern = (fs::temp_directory_path() / "calyra-fuzz-listing-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr);
    base = pattern;
    root = base / "root";
    outside = base / "outside";
    write(outside / "keep.txt", kOutsideText);
  }
  ~Place() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  void reset() const {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    write(root / "a.txt", kPendingText);
    write(root / "b.txt", "b");
    write(root / "dir" / "c.txt", "c");
  }

  // Only "root" and "outside" in the base, and the outside file as it was.
  void checkOutside() const {
    int items = 0;
    for (const auto& entry : fs::directory_iterator(base)) {
      require(entry.path() == root || entry.path() == outside);
      ++items;
    }
    require(items == 2);
    require(fs::is_directory(root) && !fs::is_symlink(root));
    int outsideItems = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside)) ++outsideItems;
    require(outsideItems == 1);
    require(read(outside / "keep.txt") == kOutsideText);
  }
};

const Place& place() {
  static const Place shared;
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Place& here = place();
  here.reset();

  ZSmartPtr<ZString> text = ZString::createWithBytes(data, size, kZStringEncodingUTF8);
  ZSmartPtr<ZObject> reply = text ? ZJSON::parse(text.get()) : nullptr;
  ZSmartPtr<ZArray> entries = zCast<ZArray>(reply);
  if (ZSmartPtr<ZDictionary> dictionary = zCast<ZDictionary>(reply)) {
    entries = dictionary->objectForKeyAs<ZArray>(ZString::createWithUTF8String("entries").get());
  }

  ZSmartPtr<ZCloudSyncFolder> folder = ZCloudSyncFolder::create();
  folder->setRootFolder(ZString::createWithUTF8String(here.root.c_str()).get());
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(ZString::createWithUTF8String("a.txt"));
  state->deleted()->addObject(ZString::createWithUTF8String("gone.txt"));
  ZSmartPtr<ZMutableDictionary> unmatched = ZMutableDictionary::create();
  ZSmartPtr<ZMutableArray> downloads = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> removed = ZMutableArray::create();
  folder->applyEntries(entries.get(), state.get(), unmatched.get(), ZCloudContentHasher::create().get(),
                       downloads.get(), removed.get());

  // Fetch each download as the store would: under the name asked for.
  const std::string rootPrefix = here.root.string() + "/";
  ZSmartPtr<ZData> fetched = ZData::createWithBytes("fetched", 7);
  for (uint64_t index = 0; index < downloads->count(); ++index) {
    ZSmartPtr<ZString> name = downloads->objectAtIndexAs<ZString>(index);
    require(ZCloudSyncFolder::isAcceptableName(name.get()));
    require(!ZCloudSyncFolder::hasPendingWrite(state.get(), name.get()));
    ZSmartPtr<ZString> path = folder->pathForName(name.get());
    require(path && std::string(path->utf8String()).rfind(rootPrefix, 0) == 0);
    folder->writeFile(name.get(), fetched.get());
  }
  for (uint64_t index = 0; index < removed->count(); ++index) {
    require(ZCloudSyncFolder::isAcceptableName(removed->objectAtIndexAs<ZString>(index).get()));
  }

  here.checkOutside();
  require(read(here.root / "a.txt") == kPendingText);
  require(!fs::exists(here.root / ZDropboxLocalState::kStateFileName));
  return 0;
}
