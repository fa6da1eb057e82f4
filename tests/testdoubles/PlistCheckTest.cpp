// The independent reader: what our writer stores comes out of Python's
// plistlib with every value and kind intact; anything that is not a binary
// property list is refused; names reach the script as one argument.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/PlistCheck.h"
#include "tests/testdoubles/TempFolder.h"

namespace {

using testdoubles_test::TempFolder;

void writePlist(const std::string& path, const ZObject* object) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(object);
  ASSERT_TRUE(data);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
}

ZSmartPtr<ZMutableDictionary> sample() {
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  const auto set = [&](const char* key, ZObject* value) { record->setObjectForKey(value, zString(key).get()); };
  set("name", zString("Office Mac").get());
  set("status", ZNumber::numberWithInt(-10005).get());
  set("big", ZNumber::numberWithUnsignedLongLong(18446744073709551615ull).get());
  set("ts", ZNumber::numberWithDouble(1.5).get());
  set("ssh.useTunnel", ZNumber::numberWithBool(false).get());
  set("blob", ZData::createWithBytes("\x00\x01\xff", 3).get());
  set("when", ZDate::createWithSecondsSince1970(0).get());
  set("categories", ZArray::createWithObjects(zString("G1").get(), zString("G2").get()).get());
  set("nested", ZDictionary::createWithObjectForKey(zString("ü").get(), zString("k").get()).get());
  return record;
}

TEST(PlistCheck, ReadsWhatOurWriterStoresWithItsKinds) {
  TempFolder folder;
  writePlist(folder / "A1.cyserver", sample().get());
  const plist_check::Dump result = plist_check::dump(folder / "A1.cyserver");
  ASSERT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.json,
            "{\"big\": 18446744073709551615, \"blob\": {\"$data\": \"AAH/\"}, \"categories\": [\"G1\", \"G2\"], "
            "\"name\": \"Office Mac\", \"nested\": {\"k\": \"ü\"}, \"ssh.useTunnel\": false, \"status\": -10005, "
            "\"ts\": {\"$real\": 1.5}, \"when\": {\"$date\": \"1970-01-01T00:00:00+00:00\"}}\n");
  EXPECT_EQ(plist_check::keyList(folder / "A1.cyserver"),
            (std::vector<std::string>{"big", "blob", "categories", "name", "nested", "ssh.useTunnel", "status", "ts",
                                      "when"}));
  ZSmartPtr<ZDictionary> parsed = zCast<ZDictionary>(plist_check::dumpObject(folder / "A1.cyserver"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(zUTF8(parsed->objectForKeyAs<ZString>(zString("name").get()).get()), "Office Mac");
}

TEST(PlistCheck, RefusesAnythingButABinaryPropertyList) {
  TempFolder folder;
  writePlist(folder / "whole", sample().get());
  std::ifstream whole(folder / "whole", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  folder.write("truncated", bytes.substr(0, bytes.size() / 2));
  folder.write("xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key>"
               "<string>b</string></dict></plist>\n");
  folder.write("empty", "");
  writePlist(folder / "array", ZArray::createWithObject(zString("x").get()).get());
  for (const char* name : {"truncated", "xml", "empty", "missing"}) {
    const plist_check::Dump result = plist_check::dump(folder / name);
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_FALSE(result.error.empty()) << name;
    EXPECT_EQ(plist_check::dumpObject(folder / name), nullptr) << name;
  }
  // Keys are asked of a dictionary only.
  EXPECT_EQ(plist_check::dump(folder / "array").status, 0);
  EXPECT_EQ(plist_check::keys(folder / "array").status, 2);
  EXPECT_TRUE(plist_check::keyList(folder / "array").empty());
}

TEST(PlistCheck, TakesAnyFileNameAsIs) {
  TempFolder folder;
  // A shell would split this at the blank and run the rest.
  const std::string name = folder / "a b;$(exit 3)'\".cyserver";
  writePlist(name, sample().get());
  EXPECT_EQ(plist_check::dump(name).status, 0);
}

}  // namespace
