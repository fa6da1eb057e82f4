#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "http/ZCloudContentHash.h"
#include "http/ZCloudSyncFolder.h"
#include "http/ZDropboxLocalState.h"
#include "http/ZJSON.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

using namespace sync_test;

namespace {

// Everything below the folder, as relative paths with a trailing "/" for
// folders.
std::set<std::string> tree(const std::filesystem::path& folder) {
  std::set<std::string> result;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    result.insert(std::filesystem::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  }
  return result;
}

std::string hashOf(const std::string& text) {
  return ZCloudContentHasher::create()->hashOfBytes(text.data(), text.size())->utf8String();
}

struct EntryCase {
  const char* title;
  std::string entriesJSON;
  std::vector<std::string> downloads;
  std::vector<std::string> removed;
  // Items that must (+) or must not (-) be there afterwards; "x/" a folder.
  std::vector<std::string> afterwards;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.title; }

// The folder every case starts from: files, a folder, a pending write in
// "pending.txt" and "dir/pending-inner.txt", a pending removal of
// "removed-locally.txt".
class ApplyingEntries : public ::testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override {
    m_root = m_temporary.path("root");
    putFile(m_root / "same.txt", "same");
    putFile(m_root / "differs.txt", "local");
    putFile(m_root / "pending.txt", "local change");
    putFile(m_root / "dir" / "pending-inner.txt", "local change");
    putFile(m_root / "plain" / "inner.txt", "inner");
    putFile(m_root / "file-becomes-folder", "file");
    putFile(m_root / "folder-becomes-file" / "x", "x");
    putFile(std::filesystem::path(m_temporary.path("outside")) / "keep.txt", "outside");
    m_folder->setRootFolder(str(m_root.string()).get());
    m_state->modified()->addObject(str("pending.txt"));
    m_state->modified()->addObject(str("dir/pending-inner.txt"));
    m_state->deleted()->addObject(str("removed-locally.txt"));
  }

  file_test::TemporaryFolder m_temporary;
  std::filesystem::path m_root;
  ZSmartPtr<ZCloudSyncFolder> m_folder = ZCloudSyncFolder::create();
  ZSmartPtr<ZDropboxLocalState> m_state = ZDropboxLocalState::create();
};

std::string file(const std::string& path, const std::string& hash) {
  return "{\".tag\":\"file\",\"path_display\":\"" + path + "\",\"content_hash\":\"" + hash + "\"}";
}
std::string folder(const std::string& path) { return "{\".tag\":\"folder\",\"path_display\":\"" + path + "\"}"; }
std::string deleted(const std::string& path) { return "{\".tag\":\"deleted\",\"path_display\":\"" + path + "\"}"; }

TEST_P(ApplyingEntries, ActsOnTheFolderAsTheEntrySays) {
  const EntryCase& c = GetParam();
  ZSmartPtr<ZArray> entries = zCast<ZArray>(ZJSON::parse(str(c.entriesJSON).get()));
  ASSERT_TRUE(entries) << c.entriesJSON;
  ZSmartPtr<ZMutableArray> downloads = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> removed = ZMutableArray::create();
  m_folder->applyEntries(entries.get(), m_state.get(), nullptr, ZCloudContentHasher::create().get(), downloads.get(),
                         removed.get());
  EXPECT_EQ(names(downloads.get()), c.downloads);
  EXPECT_EQ(names(removed.get()), c.removed);
  const std::set<std::string> after = tree(m_root);
  for (const std::string& item : c.afterwards) {
    const bool wanted = item[0] == '+';
    EXPECT_EQ(after.count(item.substr(1)) == 1, wanted) << item;
  }
  // Nothing ever happens outside the root folder.
  EXPECT_EQ(tree(m_temporary.path()).count("outside/keep.txt"), 1u);
  EXPECT_EQ(fileText(std::filesystem::path(m_temporary.path("outside")) / "keep.txt"), "outside");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_temporary.path()), {}), 2);
  // Pending local writes are never touched.
  EXPECT_EQ(fileText(m_root / "pending.txt"), "local change");
  EXPECT_EQ(fileText(m_root / "dir" / "pending-inner.txt"), "local change");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ApplyingEntries,
    ::testing::Values(
        EntryCase{"deleted_file", "[" + deleted("/same.txt") + "]", {}, {"same.txt"}, {"-same.txt"}},
        EntryCase{"deleted_folder", "[" + deleted("/plain") + "]", {}, {"plain"}, {"-plain/", "-plain/inner.txt"}},
        EntryCase{"deleted_nothing_there", "[" + deleted("/nothing") + "]", {}, {}, {"-nothing"}},
        EntryCase{"deleted_but_written_locally", "[" + deleted("/pending.txt") + "]", {}, {}, {"+pending.txt"}},
        EntryCase{
            "deleted_folder_holding_a_local_write", "[" + deleted("/dir") + "]", {}, {}, {"+dir/pending-inner.txt"}},
        EntryCase{"new_folder", "[" + folder("/new/sub") + "]", {}, {}, {"+new/", "+new/sub/"}},
        EntryCase{"folder_over_a_file", "[" + folder("/file-becomes-folder") + "]", {}, {}, {"+file-becomes-folder/"}},
        EntryCase{"folder_over_a_local_write", "[" + folder("/pending.txt") + "]", {}, {}, {"+pending.txt"}},
        EntryCase{"new_file", "[" + file("/new.txt", hashOf("x")) + "]", {"new.txt"}, {}, {}},
        EntryCase{"file_removed_locally", "[" + file("/removed-locally.txt", hashOf("x")) + "]", {}, {}, {}},
        EntryCase{"file_over_a_folder",
                  "[" + file("/folder-becomes-file", hashOf("x")) + "]",
                  {"folder-becomes-file"},
                  {},
                  {"-folder-becomes-file/"}},
        EntryCase{"same_content", "[" + file("/same.txt", hashOf("same")) + "]", {}, {}, {"+same.txt"}},
        EntryCase{"other_content", "[" + file("/differs.txt", hashOf("remote")) + "]", {"differs.txt"}, {}, {}},
        EntryCase{"other_content_written_locally", "[" + file("/pending.txt", hashOf("remote")) + "]", {}, {}, {}},
        EntryCase{"no_content_hash", "[{\".tag\":\"file\",\"path_display\":\"/same.txt\"}]", {"same.txt"}, {}, {}},
        EntryCase{"unknown_tag_is_a_file",
                  "[{\".tag\":\"odd\",\"path_display\":\"/"
                  "odd.txt\",\"content_hash\":\"00\"}]",
                  {"odd.txt"},
                  {},
                  {}},
        EntryCase{"without_leading_slash", "[" + file("new.txt", hashOf("x")) + "]", {"new.txt"}, {}, {}},
        EntryCase{"hostile_paths",
                  "[" + file("/../outside/keep.txt", "00") + "," + deleted("/../outside") + "," + deleted("/..") + "," +
                      deleted("/.") + "," + deleted("/") + "," + deleted("") + "," + folder("/../evil") + "," +
                      file("//etc/passwd", "00") + "," + file("/a/../../x", "00") + "," +
                      file("/plain/./inner.txt", "00") + "," + file("/plain/", "00") + "," +
                      deleted("/.cloudFileStorageDropboxState.plist") + "," +
                      file("/.cloudFileStorageDropboxState.plist.new", "00") + "]",
                  {},
                  {},
                  {"+plain/inner.txt", "+same.txt"}},
        EntryCase{"malformed_entries",
                  "[1, \"x\", null, [], {}, {\".tag\":\"deleted\"}, "
                  "{\".tag\":\"deleted\",\"path_display\":5}]",
                  {},
                  {},
                  {"+same.txt"}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.title); });

TEST_F(ApplyingEntries, NamesMetAreNoLongerUnmatched) {
  ZSmartPtr<ZMutableDictionary> unmatched = ZMutableDictionary::create();
  for (const char* name : {"same.txt", "plain", "differs.txt", "file-becomes-folder", "other"}) {
    unmatched->setObjectForKey(ZDictionary::create().get(), str(name).get());
  }
  ZSmartPtr<ZArray> entries =
      zCast<ZArray>(ZJSON::parse(str("[" + file("/same.txt", hashOf("same")) + "," + folder("/plain") + "," +
                                     file("/differs.txt", "00") + "," + folder("/file-becomes-folder") + "]")
                                     .get()));
  ZSmartPtr<ZMutableArray> downloads = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> removed = ZMutableArray::create();
  m_folder->applyEntries(entries.get(), m_state.get(), unmatched.get(), ZCloudContentHasher::create().get(),
                         downloads.get(), removed.get());
  EXPECT_EQ(names(unmatched->allKeys().get()), std::vector<std::string>{"other"});
}

struct NameCase {
  const char* name;
  bool acceptable;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, AreRefusedWhenTheyCouldLeaveTheFolder) {
  EXPECT_EQ(ZCloudSyncFolder::isAcceptableName(str(GetParam().name).get()), GetParam().acceptable) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, Names,
                         ::testing::Values(NameCase{"a", true}, NameCase{"a/b.txt", true}, NameCase{"...", true},
                                           NameCase{".a", true}, NameCase{"a..b", true}, NameCase{"", false},
                                           NameCase{".", false}, NameCase{"..", false}, NameCase{"/a", false},
                                           NameCase{"a/", false}, NameCase{"a//b", false}, NameCase{"./a", false},
                                           NameCase{"a/./b", false}, NameCase{"a/..", false}, NameCase{"../a", false},
                                           NameCase{"a/../../b", false},
                                           NameCase{".cloudFileStorageDropboxState.plist", false},
                                           NameCase{".cloudFileStorageDropboxState.plist.new", false},
                                           NameCase{".cloudFileStorageDropboxWrite.new", false},
                                           NameCase{"sub/.cloudFileStorageDropboxState.plist", true}));

TEST(ZCloudSyncFolder, APathThroughASymbolicLinkIsRefused) {
  file_test::TemporaryFolder temporary;
  std::filesystem::create_directories(temporary.path("root"));
  std::filesystem::create_directories(temporary.path("outside"));
  std::filesystem::create_directory_symlink(temporary.path("outside"), temporary.path("root/link"));
  ZSmartPtr<ZCloudSyncFolder> folder = ZCloudSyncFolder::create();
  folder->setRootFolder(str(temporary.path("root")).get());
  EXPECT_FALSE(folder->pathForName(str("link/file").get()));
  // The link itself is an item of the folder: it can be removed, which never
  // follows it.
  EXPECT_TRUE(folder->pathForName(str("link").get()));
}

struct FolderCase {
  const char* name;
  int32_t result;
  // Folders below the root afterwards, with a trailing "/".
  std::set<std::string> folders;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// A root holding a file "file" and a link "link" to a folder outside it.
class MakingFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(MakingFolders, MakesOnlyTheFoldersOnTheWayInsideTheRoot) {
  file_test::TemporaryFolder temporary;
  const std::filesystem::path root = temporary.path("root");
  putFile(root / "file", "file");
  std::filesystem::create_directories(temporary.path("outside"));
  std::filesystem::create_directory_symlink(temporary.path("outside"), root / "link");
  ZSmartPtr<ZCloudSyncFolder> folder = ZCloudSyncFolder::create();
  folder->setRootFolder(str(root.string()).get());
  const FolderCase& c = GetParam();
  const int32_t result = folder->makeFoldersFor(str(c.name).get());
  if (c.result == 0) {
    EXPECT_EQ(result, 0);
  } else {
    EXPECT_LT(result, 0);
  }
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink())
      folders.insert(entry.path().lexically_relative(root).string() + "/");
  }
  EXPECT_EQ(folders, c.folders);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path("outside")));
}

INSTANTIATE_TEST_SUITE_P(Table, MakingFolders,
                         ::testing::Values(FolderCase{"top.txt", 0, {}}, FolderCase{"a/b/c.txt", 0, {"a/", "a/b/"}},
                                           FolderCase{"file/x.txt", -1, {}}, FolderCase{"link/new/x.txt", -1, {}},
                                           FolderCase{"../outside/new/x.txt", -1, {}}, FolderCase{"dir/", -1, {}},
                                           FolderCase{".cloudFileStorageDropboxState.plist/x.txt", -1, {}}));

}  // namespace
