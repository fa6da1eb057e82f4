#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "http/ZCloudContentHash.h"
#include "tests/foundation/TemporaryFolder.h"

using file_test::TemporaryFolder;

namespace {

// The block scheme computed by Python's hashlib over the same file.
std::string pythonContentHash(const std::filesystem::path& file) {
  const std::string command =
      "python3 -c 'import hashlib,sys\n"
      "data=open(sys.argv[1],\"rb\").read()\n"
      "blocks=b\"\".join(hashlib.sha256(data[i:i+4194304]).digest() for i in range(0,len(data),4194304))\n"
      "print(hashlib.sha256(blocks).hexdigest())' '" +
      file.string() + "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string patternBytes(size_t length) {
  std::string bytes(length, '\0');
  for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<char>((index * 7 + index / 4096) & 0xff);
  return bytes;
}

class ContentHashSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(ContentHashSizes, MatchesPython) {
  TemporaryFolder folder;
  const std::filesystem::path file = folder.path("document");
  file_test::writeFile(file, patternBytes(GetParam()));
  const std::string expected = pythonContentHash(file);
  ASSERT_EQ(expected.size(), 64u) << "python3 is needed for this test";

  ZSmartPtr<ZCloudContentHasher> hasher = ZCloudContentHasher::create();
  ZSmartPtr<ZString> hash = hasher->hashOfFile(file_test::str(folder.path("document")).get());
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->utf8String(), expected);
  // The hashers are reused: the same hasher gives the same answer again.
  EXPECT_EQ(hasher->hashOfFile(file_test::str(folder.path("document")).get())->utf8String(), expected);
}

INSTANTIATE_TEST_SUITE_P(BlockEdges, ContentHashSizes,
                         ::testing::Values(size_t{0}, size_t{1}, size_t{4194303}, size_t{4194304}, size_t{4194305},
                                           size_t{3 * 4194304 + 17}));

TEST(ZCloudContentHashTest, EmptyAndMissingFilesHashLikeNoBytes) {
  const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  ZSmartPtr<ZCloudContentHasher> hasher = ZCloudContentHasher::create();
  TemporaryFolder folder;
  EXPECT_STREQ(hasher->hashOfFile(file_test::str(folder.path("missing")).get())->utf8String(), kEmpty);
  EXPECT_STREQ(hasher->hashOfData(nullptr)->utf8String(), kEmpty);
  EXPECT_STREQ(hasher->hashOfData(ZData::createWithBytes("", 0).get())->utf8String(), kEmpty);
}

}  // namespace
