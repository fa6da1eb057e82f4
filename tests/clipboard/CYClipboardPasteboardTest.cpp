#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/connection/CYClipboard.h"
#include "foundation/ZRandom.h"
#include "tests/clipboard/ClipboardTestSupport.h"
#include "tests/foundation/LogTestSupport.h"

namespace {

using clipboard_test::Bytes;
using clipboard_test::bytesOf;
using clipboard_test::dataOf;
using clipboard_test::textOf;
using clipboard_test::utf8Bytes;
using clipboard_test::Wire;

using Tags = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> typesOf(const CYClipboard* clipboard) {
  std::vector<std::string> names;
  ZSmartPtr<ZMutableArray> types = clipboard->types();
  for (uint64_t i = 0; i < types->count(); ++i) names.push_back(textOf(types->objectAtIndexAs<ZString>(i).get()));
  return names;
}

std::vector<std::string> pathsOf(const CYClipboard* clipboard) {
  std::vector<std::string> paths;
  ZSmartPtr<ZMutableArray> list = clipboard->filePaths();
  for (uint64_t i = 0; i < list->count(); ++i) paths.push_back(textOf(list->objectAtIndexAs<ZString>(i).get()));
  return paths;
}

// The item's tags as (class, tag) pairs, "<none>" for a missing value; a
// single "<no tags>" entry when the item has no "tags".
Tags tagsOf(const CYClipboard* clipboard, const std::string& type) {
  ZSmartPtr<ZMutableDictionary> item = clipboard->itemForType(zString(type).get());
  if (!item) return {{"<no item>", ""}};
  ZSmartPtr<ZArray> tags = item->objectForKeyAs<ZArray>(zString("tags").get());
  if (!tags) return {{"<no tags>", ""}};
  Tags pairs;
  for (uint64_t i = 0; i < tags->count(); ++i) {
    ZSmartPtr<ZDictionary> tag = tags->objectAtIndexAs<ZDictionary>(i);
    ZSmartPtr<ZString> tagClass = tag ? tag->objectForKeyAs<ZString>(zString("tagClass").get()) : nullptr;
    ZSmartPtr<ZString> value = tag ? tag->objectForKeyAs<ZString>(zString("tag").get()) : nullptr;
    pairs.emplace_back(tagClass ? textOf(tagClass.get()) : "<none>", value ? textOf(value.get()) : "<none>");
  }
  return pairs;
}

Bytes dataOfType(const CYClipboard* clipboard, const std::string& type) {
  return bytesOf(clipboard->dataForType(zString(type).get()).get());
}

bool isDynamicName(const std::string& name) {
  static const std::regex kPattern("dyn\\.cy-[0-9a-f]{12,24}");
  return std::regex_match(name, kPattern);
}

ZSmartPtr<CYClipboard> loaded(const Wire& wire, int32_t expected = 0) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  EXPECT_EQ(clipboard->loadAppleData(wire.data().get()), expected);
  return clipboard;
}

// Opaque red and green, side by side.
const Bytes kTwoPixels = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};

TEST(CYClipboardPasteboard, WritesTextWithItsDefaultTags) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setText(zString("hi").get());
  Wire expected;
  expected.u32(3)
      .str("public.utf8-plain-text")
      .u32(0)
      .u32(2)
      .str("com.apple.ostype")
      .str("utf8")
      .str("com.apple.nspboard-type")
      .str("NSStringPboardType")
      .u32(2)
      .raw("hi")
      .str("public.utf16-external-plain-text")
      .u32(0)
      .u32(0)
      .u32(4)
      .raw(Bytes{0x00, 'h', 0x00, 'i'})
      .str("public.utf16-plain-text")
      .u32(0)
      .u32(1)
      .str("com.apple.ostype")
      .str("utxt")
      .u32(4)
      .raw(Bytes{'h', 0x00, 'i', 0x00});
  log_test::LogCapture log;
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), expected.bytes());
  EXPECT_TRUE(log.has("[0] type public.utf8-plain-text.")) << log.text();
  EXPECT_TRUE(log.has("[2] type public.utf16-plain-text.")) << log.text();
}

struct DefaultTagsCase {
  const char* type;
  Tags tags;
};

TEST(CYClipboardPasteboard, KnownTypesWithoutTagsGetTheirDefaultTags) {
  const DefaultTagsCase cases[] = {
      {"public.utf8-plain-text", {{"com.apple.ostype", "utf8"}, {"com.apple.nspboard-type", "NSStringPboardType"}}},
      {"public.utf16-plain-text", {{"com.apple.ostype", "utxt"}}},
      {"public.jpeg",
       {{"com.apple.ostype", "JPEG"}, {"public.filename-extension", "jpeg"}, {"public.mime-type", "image/jpeg"}}},
      {"public.png",
       {{"com.apple.ostype", "PNGf"},
        {"com.apple.nspboard-type", "Apple PNG pasteboard type"},
        {"public.filename-extension", "png"},
        {"public.mime-type", "image/png"}}},
      {"com.compuserve.gif",
       {{"com.apple.ostype", "GIFf"}, {"public.filename-extension", "gif"}, {"public.mime-type", "image/gif"}}},
      {"public.tiff",
       {{"com.apple.ostype", "TIFF"},
        {"com.apple.nspboard-type", "NeXT TIFF v4.0 pasteboard type"},
        {"public.filename-extension", "tif"},
        {"public.mime-type", "image/tiff"}}},
      {"com.microsoft.bmp",
       {{"com.apple.ostype", "BMP "}, {"public.filename-extension", "bmp"}, {"public.mime-type", "image/bmp"}}},
      {"public.rtf",
       {{"com.apple.ostype", "RTF "},
        {"com.apple.nspboard-type", "NeXT Rich Text Format v1.0 pasteboard type"},
        {"public.filename-extension", "rtf"},
        {"public.mime-type", "text/rtf"}}},
      {"public.utf16-external-plain-text", {}},
      {"public.html", {}},
      {"com.microsoft.dib", {}},
      {"com.microsoft.dibv5", {}},
      {"org.example.other", {}},
  };
  for (const DefaultTagsCase& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    clipboard->setItem(zString(c.type).get(), nullptr);
    Wire expected;
    expected.u32(1).str(c.type).u32(0).u32(uint32_t(c.tags.size()));
    for (const auto& [tagClass, tag] : c.tags) expected.str(tagClass).str(tag);
    expected.u32(0);
    EXPECT_EQ(bytesOf(clipboard->appleData().get()), expected.bytes()) << c.type;
  }
}

TEST(CYClipboardPasteboard, PeerTagsAreKeptAndBytesAloneGetDefaults) {
  Wire peer;
  peer.u32(2)
      .item("public.png", {{"com.apple.ostype", "PNGf"}, {"org.example", "x"}}, {1, 2, 3})
      .item("org.example.promise", {{"a", "b"}}, {});
  ZSmartPtr<CYClipboard> clipboard = loaded(peer);
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"public.png", "org.example.promise"}));
  EXPECT_EQ(tagsOf(clipboard.get(), "public.png"), (Tags{{"com.apple.ostype", "PNGf"}, {"org.example", "x"}}));
  EXPECT_EQ(dataOfType(clipboard.get(), "public.png"), (Bytes{1, 2, 3}));
  EXPECT_EQ(clipboard->dataForType(zString("org.example.promise").get()), nullptr);
  EXPECT_TRUE(clipboard->itemForType(zString("org.example.promise").get()) != nullptr);
  // Written again, byte for byte.
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), peer.bytes());

  clipboard->setPNG(dataOf(Bytes{1, 2, 3}).get());
  Wire expected;
  expected.u32(2)
      .item("public.png",
            {{"com.apple.ostype", "PNGf"},
             {"com.apple.nspboard-type", "Apple PNG pasteboard type"},
             {"public.filename-extension", "png"},
             {"public.mime-type", "image/png"}},
            {1, 2, 3})
      .item("org.example.promise", {{"a", "b"}}, {});
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), expected.bytes());
}

TEST(CYClipboardPasteboard, TagsWithoutValuesAreWrittenAsEmptyStrings) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ZSmartPtr<ZMutableDictionary> item = clipboard->setItem(zString("org.example.t").get(), dataOf("d").get());
  ZSmartPtr<ZMutableArray> tags = ZMutableArray::create();
  ZSmartPtr<ZMutableDictionary> onlyClass = ZMutableDictionary::create();
  onlyClass->setObjectForKey(zString("c"), zString("tagClass"));
  tags->addObject(onlyClass);
  tags->addObject(zString("not a tag"));
  item->setObjectForKey(tags, zString("tags"));
  Wire expected;
  expected.u32(1).str("org.example.t").u32(0).u32(2).str("c").u32(0).u32(0).u32(0).block(utf8Bytes("d"));
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), expected.bytes());
}

TEST(CYClipboardPasteboard, DynamicTypesTravelWithoutTheirNames) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ZSmartPtr<ZMutableDictionary> item = clipboard->setItem(zString("dyn.ah62d4rv4gu8y").get(), dataOf("dyn data").get());
  ZSmartPtr<ZMutableDictionary> tag = ZMutableDictionary::create();
  tag->setObjectForKey(zString("com.apple.ostype"), zString("tagClass"));
  tag->setObjectForKey(zString("ABCD"), zString("tag"));
  item->setObjectForKey(ZArray::createWithObject(tag.get()), zString("tags"));
  clipboard->setItem(zString("public.html").get(), nullptr);

  Wire expected;
  expected.u32(2).item("", {{"com.apple.ostype", "ABCD"}}, utf8Bytes("dyn data")).item("public.html", {}, {});
  ZSmartPtr<ZData> written = clipboard->appleData();
  ASSERT_EQ(bytesOf(written.get()), expected.bytes());

  ZSmartPtr<CYClipboard> read = CYClipboard::create();
  ASSERT_EQ(read->loadAppleData(written.get()), 0);
  std::vector<std::string> types = typesOf(read.get());
  ASSERT_EQ(types.size(), 2u);
  EXPECT_TRUE(isDynamicName(types[0])) << types[0];
  EXPECT_NE(types[0], "dyn.ah62d4rv4gu8y");
  EXPECT_EQ(types[1], "public.html");
  EXPECT_EQ(dataOfType(read.get(), types[0]), utf8Bytes("dyn data"));
  EXPECT_EQ(tagsOf(read.get(), types[0]), (Tags{{"com.apple.ostype", "ABCD"}}));
}

TEST(CYClipboardPasteboard, NamesThatAreNotUTF8BecomeDynamicTypes) {
  Wire wire;
  wire.u32(3).item("\xC3\x28", {}, {1}).item("", {}, {2}).item("public.png", {}, {3});
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  std::vector<std::string> types = typesOf(clipboard.get());
  ASSERT_EQ(types.size(), 3u);
  EXPECT_TRUE(isDynamicName(types[0])) << types[0];
  EXPECT_TRUE(isDynamicName(types[1])) << types[1];
  EXPECT_NE(types[0], types[1]);
  EXPECT_EQ(dataOfType(clipboard.get(), types[0]), Bytes{1});
  EXPECT_EQ(dataOfType(clipboard.get(), types[1]), Bytes{2});
  // Without tags in the data, items carry none.
  EXPECT_EQ(tagsOf(clipboard.get(), "public.png"), (Tags{{"<no tags>", ""}}));
}

TEST(CYClipboardPasteboard, TagStringsThatAreEmptyOrNotUTF8GiveNoValue) {
  Wire wire;
  wire.u32(1).item("t.x", {{"", "tag"}, {"cls", "\xFF"}, {"", ""}}, {});
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_EQ(tagsOf(clipboard.get(), "t.x"), (Tags{{"<none>", "tag"}, {"cls", "<none>"}, {"<none>", "<none>"}}));
}

TEST(CYClipboardPasteboard, UniqueDynamicTypeDrawsAgainWhenTheNameIsListed) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  // Seeds the generator once, so that reseeding below is not undone.
  (void)zRandom();
  constexpr unsigned kSeed = 4242;
  srandom(kSeed);
  char first[64], second[64];
  {
    const long a = random(), b = random(), c = random();
    std::snprintf(first, sizeof first, "dyn.cy-%04lx%04lx%04lx", a, b, c);
    const long d = random(), e = random(), f = random();
    std::snprintf(second, sizeof second, "dyn.cy-%04lx%04lx%04lx", d, e, f);
  }
  srandom(kSeed);
  EXPECT_EQ(textOf(clipboard->uniqueDynamicType().get()), first);
  srandom(kSeed);
  clipboard->setItem(zString(first).get(), nullptr);
  EXPECT_EQ(textOf(clipboard->uniqueDynamicType().get()), second);
  // Short numbers are padded to four digits.
  EXPECT_TRUE(isDynamicName("dyn.cy-000100020003"));
}

TEST(CYClipboardPasteboard, PromisesHaveNoData) {
  Wire wire;
  wire.u32(2).item("public.png", {}, {}).item("public.tiff", {}, {});
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"public.png", "public.tiff"}));
  EXPECT_TRUE(clipboard->hasNoData());
  EXPECT_FALSE(clipboard->isEmpty());
}

TEST(CYClipboardPasteboard, FileURLsGiveLocalPathsOnly) {
  Wire wire;
  wire.u32(9)
      .item("public.file-url", {}, utf8Bytes("file:///Users/me/a%20b.txt"))
      .item("public.file-url", {}, utf8Bytes("file:///tmp/x"))
      .item("public.file-url", {}, utf8Bytes("FILE:///upper/case"))
      .item("public.file-url", {}, utf8Bytes("https://example.com/etc/passwd"))
      .item("public.file-url", {}, utf8Bytes("smb://host/share/secret"))
      .item("public.file-url", {}, utf8Bytes("/not/a/url"))
      .item("public.file-url", {}, Bytes{0xFF, 0xFE})
      .item("public.file-url", {}, {})
      .item("public.utf8-plain-text", {}, utf8Bytes("t"));
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_EQ(pathsOf(clipboard.get()), (std::vector<std::string>{"/Users/me/a b.txt", "/tmp/x", "/upper/case"}));
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"public.utf8-plain-text"}));
  // The file-path list goes nowhere on the wire.
  Wire expected;
  expected.u32(1).item("public.utf8-plain-text",
                       {{"com.apple.ostype", "utf8"}, {"com.apple.nspboard-type", "NSStringPboardType"}},
                       utf8Bytes("t"));
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), expected.bytes());
}

TEST(CYClipboardPasteboard, DragImageDecodesIntoTheBitmap) {
  ZSmartPtr<ZData> png = clipboard_test::encodedImage(kZImageTypePNG, 2, 1, kTwoPixels);
  ASSERT_NE(png, nullptr);
  Wire wire;
  wire.u32(1).item("com.apple.remotedesktop.dragimage-png", {}, bytesOf(png.get()));
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_TRUE(clipboard->isEmpty());
  ZSmartPtr<ZBitmap> bitmap = clipboard->bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->pixelFormat(), kZBitmapFormatRGBA32);
  EXPECT_EQ(bitmap->size(), (ZIntSize{2, 1}));
  EXPECT_EQ(Bytes(bitmap->rowPointer(0), bitmap->rowPointer(0) + 8), kTwoPixels);
  EXPECT_EQ(bytesOf(clipboard->rawData().get()), bytesOf(png.get()));
  // Neither is written.
  EXPECT_EQ(bytesOf(clipboard->appleData().get()), (Bytes{0, 0, 0, 0}));
  // Clearing drops them.
  clipboard->clear();
  EXPECT_EQ(clipboard->bitmap(), nullptr);
  EXPECT_EQ(clipboard->rawData(), nullptr);
}

TEST(CYClipboardPasteboard, DragImageThatIsNotADecodablePNGLeavesNoImage) {
  ZSmartPtr<ZData> png = clipboard_test::encodedImage(kZImageTypePNG, 2, 1, kTwoPixels);
  ZSmartPtr<ZData> jpeg = clipboard_test::encodedImage(kZImageTypeJPEG, 2, 1, kTwoPixels);
  ASSERT_TRUE(png && jpeg);
  Bytes cut = bytesOf(png.get());
  cut.resize(cut.size() / 2);
  const std::pair<const char*, Bytes> bad[] = {
      {"garbage", utf8Bytes("not an image at all")},
      {"a JPEG", bytesOf(jpeg.get())},
      {"a cut PNG", cut},
  };
  for (const auto& [name, bytes] : bad) {
    // A good image first, then the bad one replaces it with nothing.
    Wire wire;
    wire.u32(2)
        .item("com.apple.remotedesktop.dragimage-png", {}, bytesOf(png.get()))
        .item("com.apple.remotedesktop.dragimage-png", {}, bytes);
    ZSmartPtr<CYClipboard> clipboard = loaded(wire);
    EXPECT_EQ(clipboard->bitmap(), nullptr) << name;
    EXPECT_EQ(clipboard->rawData(), nullptr) << name;
    EXPECT_TRUE(clipboard->isEmpty()) << name;
  }
  // Without data nothing happens: the earlier image stays.
  Wire wire;
  wire.u32(2)
      .item("com.apple.remotedesktop.dragimage-png", {}, bytesOf(png.get()))
      .item("com.apple.remotedesktop.dragimage-png", {}, {});
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_NE(clipboard->bitmap(), nullptr);
  EXPECT_EQ(bytesOf(clipboard->rawData().get()), bytesOf(png.get()));
}

TEST(CYClipboardPasteboard, ReadsEveryGroup) {
  Wire wire;
  wire.u32(0).u32(2).item("a.one", {}, {1}).item("a.two", {}, {2}).u32(0).u32(1).item("a.one", {}, {3});
  ZSmartPtr<CYClipboard> clipboard = loaded(wire);
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"a.one", "a.two"}));
  EXPECT_EQ(dataOfType(clipboard.get(), "a.one"), Bytes{3});
}

TEST(CYClipboardPasteboard, LoadingClearsWhatWasThere) {
  ZSmartPtr<ZData> png = clipboard_test::encodedImage(kZImageTypePNG, 2, 1, kTwoPixels);
  Wire first;
  first.u32(3)
      .item("old.type", {}, {1})
      .item("public.file-url", {}, utf8Bytes("file:///old"))
      .item("com.apple.remotedesktop.dragimage-png", {}, bytesOf(png.get()));
  ZSmartPtr<CYClipboard> clipboard = loaded(first);
  ASSERT_NE(clipboard->bitmap(), nullptr);
  Wire second;
  second.u32(1).item("new.type", {}, {2});
  EXPECT_EQ(clipboard->loadAppleData(second.data().get()), 0);
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"new.type"}));
  EXPECT_TRUE(pathsOf(clipboard.get()).empty());
  EXPECT_EQ(clipboard->bitmap(), nullptr);
  EXPECT_EQ(clipboard->rawData(), nullptr);

  EXPECT_EQ(clipboard->loadAppleData(nullptr), 0);
  EXPECT_TRUE(clipboard->isEmpty());
  clipboard->setPNG(nullptr);
  EXPECT_EQ(clipboard->loadAppleData(dataOf(Bytes{}).get()), 0);
  EXPECT_TRUE(clipboard->isEmpty());
}

TEST(CYClipboardPasteboard, RoundTripKeepsTypesTagsAndBytes) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setText(zString("x\xC3\xA9").get());
  clipboard->setPNG(dataOf(Bytes{0x89, 'P', 'N', 'G'}).get());
  clipboard->setRTF(nullptr);
  clipboard->setItem(zString("com.example.empty").get(), dataOf(Bytes{}).get());
  ZSmartPtr<CYClipboard> read = CYClipboard::create();
  ASSERT_EQ(read->loadAppleData(clipboard->appleData().get()), 0);
  EXPECT_EQ(typesOf(read.get()), typesOf(clipboard.get()));
  EXPECT_EQ(textOf(read->text().get()), "x\xC3\xA9");
  EXPECT_EQ(bytesOf(read->png().get()), (Bytes{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(tagsOf(read.get(), "public.png").size(), 4u);
  // Empty data travels as a promise.
  EXPECT_EQ(read->dataForType(zString("com.example.empty").get()), nullptr);
  EXPECT_EQ(read->rtf(), nullptr);
  EXPECT_TRUE(read->hasRTF());
}

// Every cut of a well-formed pasteboard: the items that lie wholly inside
// the cut are stored, the cut one never, and the reader stays inside the
// bytes it was given (the sanitizer build checks the last part).
TEST(CYClipboardPasteboard, DataCutAnywhereKeepsTheWholeItemsBeforeTheCut) {
  Wire wire;
  wire.u32(3);
  std::vector<size_t> itemEnds;
  wire.item("a.one", {{"c", "t"}}, {1, 1});
  itemEnds.push_back(wire.size());
  wire.item("a.two", {}, {});
  itemEnds.push_back(wire.size());
  wire.item("a.three", {{"c1", "t1"}, {"c2", "t2"}}, {3, 3, 3});
  itemEnds.push_back(wire.size());
  const Bytes& whole = wire.bytes();
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    // A private copy of exactly the cut, so reading past it is caught.
    Bytes prefix(whole.begin(), whole.begin() + long(cut));
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    EXPECT_EQ(clipboard->loadAppleData(dataOf(prefix).get()), -1) << cut;
    size_t whole_items = 0;
    while (whole_items < itemEnds.size() && itemEnds[whole_items] <= cut) ++whole_items;
    const std::vector<std::string> all = {"a.one", "a.two", "a.three"};
    EXPECT_EQ(typesOf(clipboard.get()), std::vector<std::string>(all.begin(), all.begin() + long(whole_items))) << cut;
    if (whole_items >= 1) {
      EXPECT_EQ(dataOfType(clipboard.get(), "a.one"), (Bytes{1, 1})) << cut;
      EXPECT_EQ(tagsOf(clipboard.get(), "a.one"), (Tags{{"c", "t"}})) << cut;
    }
  }
  EXPECT_EQ(loaded(wire)->types()->count(), 3u);
}

struct BadCase {
  const char* name;
  Wire wire;
  std::vector<std::string> kept;
};

TEST(CYClipboardPasteboard, CountsAndLengthsPastTheEndStopThere) {
  const BadCase cases[] = {
      {"item count 0xFFFFFFFF with 8 bytes", Wire().u32(0xFFFFFFFF).raw(Bytes(8, 0)), {}},
      {"item count 0xFFFFFFFF with one item", Wire().u32(0xFFFFFFFF).item("a.one", {}, {1}), {"a.one"}},
      {"tag count 0xFFFFFFFF",
       Wire().u32(2).item("a.one", {}, {1}).str("a.two").u32(0).u32(0xFFFFFFFF).str("c").str("t").u32(0),
       {"a.one"}},
      {"name length past the end", Wire().u32(1).u32(0xFFFFFFF0).raw("abc"), {}},
      {"name length one past the end", Wire().u32(1).u32(4).raw("abc"), {}},
      {"data length 0xFFFFFFFF",
       Wire().u32(2).item("a.one", {}, {1}).str("a.two").u32(0).u32(0).u32(0xFFFFFFFF).raw(Bytes(16, 7)),
       {"a.one"}},
      {"data length one past the end", Wire().u32(1).str("a.one").u32(0).u32(0).u32(5).raw(Bytes(4, 7)), {}},
      {"tag string past the end", Wire().u32(1).str("a.one").u32(0).u32(1).str("c").u32(100).raw("t"), {}},
      {"reserved word cut", Wire().u32(1).str("a.one").raw(Bytes{0, 0}), {}},
      {"trailing byte after a group", Wire().u32(1).item("a.one", {}, {1}).raw(Bytes{0}), {"a.one"}},
      {"three trailing bytes", Wire().u32(1).item("a.one", {}, {1}).raw(Bytes{0, 0, 1}), {"a.one"}},
      {"a file URL cut", Wire().u32(1).str("public.file-url").u32(0).u32(0).u32(40).raw("file:///etc"), {}},
  };
  for (const BadCase& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    EXPECT_EQ(clipboard->loadAppleData(c.wire.data().get()), -1) << c.name;
    EXPECT_EQ(typesOf(clipboard.get()), c.kept) << c.name;
    EXPECT_TRUE(pathsOf(clipboard.get()).empty()) << c.name;
  }
}

}  // namespace
