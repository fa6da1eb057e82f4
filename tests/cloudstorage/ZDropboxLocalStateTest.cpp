#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudDropboxEntry.h"
#include "http/ZDropboxLocalState.h"
#include "tests/foundation/TemporaryFolder.h"

using file_test::TemporaryFolder;

namespace {

using Names = std::vector<std::string>;

Names names(const ZArray* array) {
  Names result;
  for (uint64_t index = 0; array && index < array->count(); ++index) {
    ZSmartPtr<ZString> name = array->objectAtIndexAs<ZString>(index);
    result.push_back(name ? name->utf8String() : "<not a string>");
  }
  return result;
}

ZSmartPtr<ZMutableArray> arrayOf(const Names& list) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const std::string& name : list) array->addObject(zString(name.c_str()));
  return array;
}

// The dictionary that the state data holds.
ZSmartPtr<ZDictionary> decoded(const ZData* data) { return zCast<ZDictionary>(ZPropertyList::readBinaryData(data)); }

TEST(ZDropboxLocalStateTest, SavingPutsTheNamesInProgressFirstWithoutChangingTheLists) {
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(zString("a"));
  state->deleted()->addObject(zString("c"));
  state->setUploadInProgress(zString("b").get());
  state->setDeleteInProgress(zString("d").get());

  ZSmartPtr<ZDictionary> saved = decoded(state->stateData().get());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->count(), 2u);
  EXPECT_EQ(names(saved->objectForKeyAs<ZArray>(zString("modified").get()).get()), (Names{"b", "a"}));
  EXPECT_EQ(names(saved->objectForKeyAs<ZArray>(zString("deleted").get()).get()), (Names{"d", "c"}));
  EXPECT_EQ(names(state->modified()), (Names{"a"}));
  EXPECT_EQ(names(state->deleted()), (Names{"c"}));
}

TEST(ZDropboxLocalStateTest, LoadingReplacesTheListsAndKeepsTheNamesInProgress) {
  ZSmartPtr<ZDropboxLocalState> source = ZDropboxLocalState::create();
  source->modified()->addObjectsFromArray(arrayOf({"x/one", "two"}).get());
  source->deleted()->addObject(zString("gone"));

  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(zString("stale"));
  state->setUploadInProgress(zString("running").get());
  EXPECT_EQ(state->loadStateData(source->stateData().get()), 0);
  EXPECT_EQ(names(state->modified()), (Names{"x/one", "two"}));
  EXPECT_EQ(names(state->deleted()), (Names{"gone"}));
  EXPECT_STREQ(state->uploadInProgress()->utf8String(), "running");
}

struct BadStateCase {
  const char* label;
  ZSmartPtr<ZData> (*data)();
  int32_t result;
  Names modified;
  Names deleted;
};

ZSmartPtr<ZData> plistOf(ZObject* object) { return ZPropertyListWriter::dataWithObject(object); }

ZSmartPtr<ZData> goodData() {
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(zString("m"));
  state->deleted()->addObject(zString("d"));
  return state->stateData();
}

const BadStateCase kStateCases[] = {
    {"only deleted",
     [] { return plistOf(ZDictionary::createWithObjectForKey(arrayOf({"d"}).get(), zString("deleted").get()).get()); },
     0,
     {},
     {"d"}},
    {"entries that are not strings are dropped",
     [] {
       ZSmartPtr<ZMutableArray> mixed = arrayOf({"keep"});
       mixed->addObject(ZDictionary::create());
       mixed->addObject(arrayOf({"nested"}));
       return plistOf(ZDictionary::createWithObjectForKey(mixed.get(), zString("modified").get()).get());
     },
     0,
     {"keep"},
     {}},
    {"lists of the wrong kind",
     [] { return plistOf(ZDictionary::createWithObjectForKey(zString("m").get(), zString("modified").get()).get()); },
     0,
     {},
     {}},
    {"an array on top", [] { return plistOf(arrayOf({"m"}).get()); }, -1, {}, {}},
    {"truncated",
     [] {
       ZSmartPtr<ZData> whole = goodData();
       return ZData::createWithBytes(whole->bytes(), whole->length() / 2);
     },
     kZResultInsufficientData,
     {},
     {}},
    {"garbage",
     [] {
       const std::string text(64, 'x');
       return ZData::createWithBytes(text.data(), text.size());
     },
     kZResultFail,
     {},
     {}},
    {"empty", [] { return ZData::createWithBytes("", 0); }, kZResultInsufficientData, {}, {}},
};

class BadStateData : public ::testing::TestWithParam<BadStateCase> {};

TEST_P(BadStateData, GivesItsResultAndOnlyWhatItHolds) {
  const BadStateCase& c = GetParam();
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(zString("before"));
  EXPECT_EQ(state->loadStateData(c.data().get()), c.result);
  EXPECT_EQ(names(state->modified()), c.modified);
  EXPECT_EQ(names(state->deleted()), c.deleted);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStateData, ::testing::ValuesIn(kStateCases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.label; *c; ++c) name += std::isalnum(*c) ? *c : '_';
  return name;
});

TEST(ZDropboxLocalStateTest, TheStateFileSurvivesARestart) {
  TemporaryFolder folder;
  {
    ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
    state->modified()->addObjectsFromArray(arrayOf({"a", "Łódź/ü"}).get());
    state->setUploadInProgress(zString("first").get());
    state->deleted()->addObject(zString("old"));
    ASSERT_EQ(state->saveStateFile(file_test::str(folder.path()).get()), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(folder.path(".cloudFileStorageDropboxState.plist")));
  EXPECT_FALSE(std::filesystem::exists(folder.path(".cloudFileStorageDropboxState.plist.new")));

  ZSmartPtr<ZDropboxLocalState> reopened = ZDropboxLocalState::create();
  EXPECT_EQ(reopened->loadStateFile(file_test::str(folder.path()).get()), 0);
  EXPECT_EQ(names(reopened->modified()), (Names{"first", "a", "Łódź/ü"}));
  EXPECT_EQ(names(reopened->deleted()), (Names{"old"}));
  EXPECT_EQ(reopened->uploadInProgress(), nullptr);
}

TEST(ZDropboxLocalStateTest, AMissingFileIsReportedAndADamagedOneIsLeftAsItIs) {
  TemporaryFolder folder;
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  EXPECT_EQ(state->loadStateFile(file_test::str(folder.path()).get()), -506);

  const std::string file = folder.path(".cloudFileStorageDropboxState.plist");
  const std::string whole(reinterpret_cast<const char*>(goodData()->bytes()), goodData()->length());
  const std::string damaged = whole.substr(0, whole.size() / 2);
  file_test::writeFile(file, damaged);
  EXPECT_EQ(state->loadStateFile(file_test::str(folder.path()).get()), kZResultInsufficientData);
  EXPECT_EQ(file_test::readFile(file), damaged);

  // Saving over it replaces it whole.
  state->modified()->addObject(zString("new"));
  ASSERT_EQ(state->saveStateFile(file_test::str(folder.path()).get()), 0);
  ZSmartPtr<ZDropboxLocalState> reopened = ZDropboxLocalState::create();
  EXPECT_EQ(reopened->loadStateFile(file_test::str(folder.path()).get()), 0);
  EXPECT_EQ(names(reopened->modified()), (Names{"new"}));
}

TEST(ZDropboxLocalStateTest, ASaveThatCannotBeWrittenLeavesTheOldFile) {
  TemporaryFolder folder;
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  state->modified()->addObject(zString("kept"));
  ASSERT_EQ(state->saveStateFile(file_test::str(folder.path()).get()), 0);
  const std::string before = file_test::readFile(folder.path(".cloudFileStorageDropboxState.plist"));
  // A folder in the temporary file's place makes the write fail.
  std::filesystem::create_directory(folder.path(".cloudFileStorageDropboxState.plist.new"));
  state->modified()->addObject(zString("lost?"));
  EXPECT_NE(state->saveStateFile(file_test::str(folder.path()).get()), 0);
  EXPECT_EQ(file_test::readFile(folder.path(".cloudFileStorageDropboxState.plist")), before);
}

struct EntryCase {
  const char* tag;
  bool folder;
  bool deleted;
};

class EntryTags : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTags, TellFoldersDeletedItemsAndFilesApart) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  if (GetParam().tag) dictionary->setObjectForKey(zString(GetParam().tag).get(), zString(".tag").get());
  dictionary->setObjectForKey(zString("/Folder/name.txt").get(), zString("path_display").get());
  dictionary->setObjectForKey(zString("ab01").get(), zString("content_hash").get());
  ZSmartPtr<ZCloudDropboxEntry> entry = ZCloudDropboxEntry::create(dictionary.get());
  EXPECT_EQ(entry->isFolder(), GetParam().folder);
  EXPECT_EQ(entry->isDeleted(), GetParam().deleted);
  EXPECT_STREQ(entry->pathDisplay()->utf8String(), "/Folder/name.txt");
  EXPECT_STREQ(entry->contentHash()->utf8String(), "ab01");
  EXPECT_STREQ(entry->description()->utf8String(), dictionary->description()->utf8String());
}

INSTANTIATE_TEST_SUITE_P(Tags, EntryTags,
                         ::testing::Values(EntryCase{"folder", true, false}, EntryCase{"deleted", false, true},
                                           EntryCase{"file", false, false}, EntryCase{"Folder", false, false},
                                           EntryCase{nullptr, false, false}));

TEST(ZCloudDropboxEntryTest, ATagWithoutAUTF8FormIsAFile) {
  // A property-list reply can carry any UTF-16 units, a lone surrogate too.
  std::vector<uint8_t> bytes = {'b',  'p',  'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02,  // {object 1: object 2}
                                0x54, '.',  't', 'a', 'g',                                   // ".tag"
                                0x61, 0xD8, 0x00};                                           // U+D800 alone
  // The offset table, then the trailer.
  const size_t table = bytes.size();
  for (uint8_t offset : {8, 11, 16}) bytes.push_back(offset);
  const uint8_t trailer[] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  bytes.insert(bytes.end(), trailer, trailer + sizeof trailer);
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(table >> shift));
  int32_t result = 0;
  ZSmartPtr<ZDictionary> dictionary = zCast<ZDictionary>(
      ZPropertyList::readBinaryData(ZData::createWithBytes(bytes.data(), bytes.size()).get(), &result));
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(dictionary);
  ZSmartPtr<ZCloudDropboxEntry> entry = ZCloudDropboxEntry::create(dictionary.get());
  EXPECT_FALSE(entry->isFolder());
  EXPECT_FALSE(entry->isDeleted());
}

TEST(ZCloudDropboxEntryTest, ValuesOfTheWrongKindReadAsAbsent) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  dictionary->setObjectForKey(arrayOf({"folder"}).get(), zString(".tag").get());
  dictionary->setObjectForKey(ZDictionary::create().get(), zString("path_display").get());
  ZSmartPtr<ZCloudDropboxEntry> entry = ZCloudDropboxEntry::create(dictionary.get());
  EXPECT_FALSE(entry->isFolder());
  EXPECT_EQ(entry->pathDisplay(), nullptr);
  EXPECT_EQ(entry->contentHash(), nullptr);
}

}  // namespace
