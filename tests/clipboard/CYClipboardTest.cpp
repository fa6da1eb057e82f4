#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/connection/CYClipboard.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "tests/clipboard/ClipboardTestSupport.h"

namespace {

using clipboard_test::Bytes;
using clipboard_test::bytesOf;
using clipboard_test::dataOf;
using clipboard_test::textOf;

std::vector<std::string> typesOf(const CYClipboard* clipboard) {
  std::vector<std::string> names;
  ZSmartPtr<ZMutableArray> types = clipboard->types();
  for (uint64_t i = 0; i < types->count(); ++i) names.push_back(textOf(types->objectAtIndexAs<ZString>(i).get()));
  return names;
}

ZSmartPtr<ZData> dataFor(const CYClipboard* clipboard, const char* type) {
  return clipboard->dataForType(zString(type).get());
}

const std::vector<std::string> kTextTypes = {"public.utf8-plain-text", "public.utf16-external-plain-text",
                                             "public.utf16-plain-text"};

TEST(CYClipboard, StartsEmpty) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  EXPECT_STREQ(clipboard->className(), "CYClipboard");
  EXPECT_NE(zCast<CYClipboard>(clipboard.get()), nullptr);
  EXPECT_TRUE(clipboard->isEmpty());
  EXPECT_TRUE(clipboard->hasNoData());
  EXPECT_EQ(clipboard->totalDataLength(), 0u);
  EXPECT_EQ(clipboard->largestType(), nullptr);
  EXPECT_EQ(clipboard->text(), nullptr);
  EXPECT_FALSE(clipboard->hasText());
  EXPECT_EQ(clipboard->filePaths()->count(), 0u);
  EXPECT_EQ(clipboard->bitmap(), nullptr);
  EXPECT_EQ(clipboard->rawData(), nullptr);
}

TEST(CYClipboard, SecondStoreKeepsPositionAndDropsDataAndTags) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setItem(zString("a.one").get(), dataOf("first").get());
  ZSmartPtr<ZMutableDictionary> item = clipboard->setItem(zString("b.two").get(), dataOf("second").get());
  item->setObjectForKey(ZArray::create(), zString("tags"));
  clipboard->setItem(zString("c.three").get(), nullptr);

  ZSmartPtr<ZMutableDictionary> replaced = clipboard->setItem(zString("b.two").get(), dataOf("again").get());
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"a.one", "b.two", "c.three"}));
  EXPECT_EQ(clipboard->itemForType(zString("b.two").get()), replaced);
  EXPECT_EQ(replaced->count(), 1u);
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "b.two").get()), bytesOf(dataOf("again").get()));

  // A promise replaces data too.
  clipboard->setItem(zString("a.one").get(), nullptr);
  EXPECT_EQ(dataFor(clipboard.get(), "a.one"), nullptr);
  EXPECT_NE(clipboard->itemForType(zString("a.one").get()), nullptr);
  EXPECT_EQ(clipboard->itemForType(zString("d.absent").get()), nullptr);
}

TEST(CYClipboard, DataForTypeIgnoresValuesThatAreNotData) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ZSmartPtr<ZMutableDictionary> item = clipboard->setItem(zString("x.odd").get(), nullptr);
  item->setObjectForKey(zString("not bytes"), zString("data"));
  EXPECT_EQ(dataFor(clipboard.get(), "x.odd"), nullptr);
  EXPECT_TRUE(clipboard->hasNoData());
}

TEST(CYClipboard, ListedNameIsThePrivateCopyOfTheCallersString) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ZSmartPtr<ZMutableString> name = ZMutableString::createWithString(zString("org.example.name").get());
  clipboard->setItem(name.get(), dataOf("x").get());
  name->appendUTF8String(".changed");
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"org.example.name"}));
  EXPECT_NE(dataFor(clipboard.get(), "org.example.name"), nullptr);
  EXPECT_EQ(dataFor(clipboard.get(), "org.example.name.changed"), nullptr);
}

TEST(CYClipboard, RemoveTypeKeepsTheOthersInOrderAndFindable) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  for (const char* name : {"t.0", "t.1", "t.2", "t.3"}) clipboard->setItem(zString(name).get(), dataOf(name).get());
  clipboard->removeType(zString("t.1").get());
  clipboard->removeType(zString("t.absent").get());
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"t.0", "t.2", "t.3"}));
  for (const char* name : {"t.0", "t.2", "t.3"})
    EXPECT_EQ(bytesOf(dataFor(clipboard.get(), name).get()), bytesOf(dataOf(name).get())) << name;
  EXPECT_EQ(clipboard->itemForType(zString("t.1").get()), nullptr);
  // Replacing a type that moved up replaces it where it now stands.
  clipboard->setItem(zString("t.3").get(), dataOf("new").get());
  clipboard->setItem(zString("t.1").get(), nullptr);
  EXPECT_EQ(typesOf(clipboard.get()), (std::vector<std::string>{"t.0", "t.2", "t.3", "t.1"}));
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "t.3").get()), bytesOf(dataOf("new").get()));
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "t.2").get()), bytesOf(dataOf("t.2").get()));
}

TEST(CYClipboard, SetItemsReplacesEverything) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setItem(zString("old.type").get(), dataOf("old").get());
  ZSmartPtr<ZMutableDictionary> png = ZMutableDictionary::create();
  png->setObjectForKey(dataOf("png bytes"), zString("data"));
  ZSmartPtr<ZDictionary> promise = ZDictionary::create();
  ZSmartPtr<ZMutableDictionary> items = ZMutableDictionary::create();
  items->setObjectForKey(png, zString("public.png"));
  items->setObjectForKey(promise, zString("public.tiff"));
  items->setObjectForKey(zString("not an item"), zString("public.rtf"));
  items->setObjectForKey(png, ZNumber::numberWithInt(7));
  clipboard->setItems(items.get());

  std::vector<std::string> types = typesOf(clipboard.get());
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"public.png", "public.tiff"}));
  EXPECT_EQ(bytesOf(clipboard->png().get()), bytesOf(dataOf("png bytes").get()));
  EXPECT_TRUE(clipboard->hasTIFF());
  EXPECT_EQ(clipboard->tiff(), nullptr);
  // The items are the clipboard's own: the caller's dictionary may change.
  png->removeAllObjects();
  EXPECT_NE(clipboard->png(), nullptr);

  clipboard->setItems(nullptr);
  EXPECT_TRUE(clipboard->isEmpty());
}

TEST(CYClipboard, PromisesAndEmptyData) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(nullptr);
  clipboard->setJPEG(nullptr);
  EXPECT_FALSE(clipboard->isEmpty());
  EXPECT_TRUE(clipboard->hasNoData());
  EXPECT_EQ(clipboard->largestType(), nullptr);

  clipboard->clearDataForType(zString("public.jpeg").get());
  clipboard->clearDataForType(zString("public.gif").get());
  EXPECT_FALSE(clipboard->hasNoData());
  EXPECT_FALSE(clipboard->hasGIF());
  ASSERT_NE(clipboard->jpeg(), nullptr);
  EXPECT_EQ(clipboard->jpeg()->length(), 0u);
  EXPECT_EQ(clipboard->totalDataLength(), 0u);
  EXPECT_EQ(clipboard->largestType(), nullptr);
}

TEST(CYClipboard, TotalLengthAndLargestType) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setGIF(dataOf("12").get());
  clipboard->setPNG(dataOf("12345").get());
  clipboard->setTIFF(nullptr);
  clipboard->setJPEG(dataOf("abcde").get());
  EXPECT_EQ(clipboard->totalDataLength(), 12u);
  EXPECT_EQ(textOf(clipboard->largestType().get()), "public.png");
}

TEST(CYClipboard, DescriptionShowsContentsOnlyWithData) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(nullptr);
  const std::string promises = textOf(clipboard->description().get());
  EXPECT_EQ(promises.rfind("CYClipboard\ntypes: ", 0), 0u) << promises;
  EXPECT_NE(promises.find("public.png"), std::string::npos);
  EXPECT_EQ(promises.find("contents:"), std::string::npos);
  clipboard->setPNG(dataOf("x").get());
  const std::string full = textOf(clipboard->description().get());
  EXPECT_EQ(full.rfind("CYClipboard\ntypes: ", 0), 0u) << full;
  EXPECT_NE(full.find("\ncontents: "), std::string::npos) << full;
}

TEST(CYClipboard, TextIsStoredInThreeEncodingsWithoutMarks) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  // "A", e acute, the euro sign and a character outside the BMP.
  ASSERT_EQ(clipboard->setText(zString("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80").get()), 0);
  EXPECT_EQ(typesOf(clipboard.get()), kTextTypes);
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.utf8-plain-text").get()),
            (Bytes{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.utf16-external-plain-text").get()),
            (Bytes{0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}));
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.utf16-plain-text").get()),
            (Bytes{0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(textOf(clipboard->text().get()), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(CYClipboard, TextThatUTF8CannotHoldLeavesThatTypeAPromise) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  // "a" and a lone high surrogate.
  const uint8_t units[] = {0x61, 0x00, 0x00, 0xD8};
  ZSmartPtr<ZString> text = ZString::createWithBytes(units, sizeof units, kZStringEncodingUTF16LE);
  ASSERT_NE(text, nullptr);
  clipboard->setText(text.get());
  EXPECT_EQ(typesOf(clipboard.get()), kTextTypes);
  EXPECT_EQ(dataFor(clipboard.get(), "public.utf8-plain-text"), nullptr);
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.utf16-external-plain-text").get()),
            (Bytes{0x00, 0x61, 0xD8, 0x00}));
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.utf16-plain-text").get()), (Bytes{0x61, 0x00, 0x00, 0xD8}));
  // Read from the first type with data, the external one.
  ZSmartPtr<ZString> read = clipboard->text();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->isEqual(text.get()));
}

TEST(CYClipboard, NullTextListsPromises) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setText(nullptr);
  EXPECT_EQ(typesOf(clipboard.get()), kTextTypes);
  EXPECT_TRUE(clipboard->hasText());
  EXPECT_TRUE(clipboard->hasNoData());
  EXPECT_EQ(clipboard->text(), nullptr);
}

struct TextCase {
  const char* name;
  // Data for the UTF-8, external UTF-16 and UTF-16 types; "absent" leaves a
  // type out, "promise" lists it without data.
  std::vector<std::pair<const char*, Bytes>> items;
  const char* expected;  // UTF-8, or null
};

const Bytes kPromise = {0xDE, 0xAD};  // a marker, never stored as data

TEST(CYClipboard, TextReadsTheFirstTypeWithData) {
  const TextCase cases[] = {
      {"utf8 wins", {{"public.utf8-plain-text", {'h', 'i'}}, {"public.utf16-plain-text", {'n', 0}}}, "hi"},
      {"bad utf8 does not fall back",
       {{"public.utf8-plain-text", {0xC3, 0x28}}, {"public.utf16-plain-text", {'A', 0}}},
       nullptr},
      {"external behind FF FE is little-endian, the mark kept",
       {{"public.utf16-external-plain-text", {0xFF, 0xFE, 0x41, 0x00}}},
       "\xEF\xBB\xBF"
       "A"},
      {"external is big-endian", {{"public.utf16-external-plain-text", {0x00, 0x41}}}, "A"},
      {"external FE FF stays big-endian with the mark",
       {{"public.utf16-external-plain-text", {0xFE, 0xFF, 0x00, 0x41}}},
       "\xEF\xBB\xBF"
       "A"},
      {"external single byte is big-endian and empty", {{"public.utf16-external-plain-text", {0x41}}}, ""},
      {"external odd last byte ignored", {{"public.utf16-external-plain-text", {0x00, 0x41, 0x00}}}, "A"},
      {"external 41 00 is big-endian", {{"public.utf16-external-plain-text", {0x41, 0x00}}}, "\xE4\x84\x80"},
      {"plain utf16 is little-endian", {{"public.utf16-plain-text", {0x41, 0x00, 0xE9, 0x00}}}, "A\xC3\xA9"},
      {"promises are skipped", {{"public.utf8-plain-text", kPromise}, {"public.utf16-plain-text", {'B', 0}}}, "B"},
      {"empty utf8 is empty text", {{"public.utf8-plain-text", {}}, {"public.utf16-plain-text", {'B', 0}}}, ""},
      {"only promises", {{"public.utf8-plain-text", kPromise}, {"public.utf16-plain-text", kPromise}}, nullptr},
      {"no text", {{"public.png", {1, 2}}}, nullptr},
  };
  for (const TextCase& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    for (const auto& [type, bytes] : c.items)
      clipboard->setItem(zString(type).get(), bytes == kPromise ? nullptr : dataOf(bytes).get());
    ZSmartPtr<ZString> text = clipboard->text();
    if (!c.expected) {
      EXPECT_EQ(text, nullptr) << c.name;
    } else {
      EXPECT_EQ(textOf(text.get()), c.expected) << c.name;
    }
  }
}

TEST(CYClipboard, RTF) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setRTF(zString("{\\rtf1 \xC3\xA9}").get());
  EXPECT_EQ(bytesOf(dataFor(clipboard.get(), "public.rtf").get()), clipboard_test::utf8Bytes("{\\rtf1 \xC3\xA9}"));
  EXPECT_EQ(textOf(clipboard->rtf().get()), "{\\rtf1 \xC3\xA9}");

  clipboard->setRTFData(dataOf(Bytes{0xFF, 0xFE}).get());
  EXPECT_TRUE(clipboard->hasRTF());
  EXPECT_EQ(clipboard->rtf(), nullptr);

  ZSmartPtr<CYClipboard> promise = CYClipboard::create();
  promise->setRTF(nullptr);
  EXPECT_TRUE(promise->hasRTF());
  EXPECT_EQ(promise->rtf(), nullptr);

  // Text without a UTF-8 form stores nothing at all.
  const uint8_t lone[] = {0x00, 0xDC};
  ZSmartPtr<CYClipboard> unstorable = CYClipboard::create();
  unstorable->setRTF(ZString::createWithBytes(lone, sizeof lone, kZStringEncodingUTF16LE).get());
  EXPECT_FALSE(unstorable->hasRTF());
  EXPECT_TRUE(unstorable->isEmpty());
}

using Setter = int32_t (CYClipboard::*)(ZData*);
using Getter = ZSmartPtr<ZData> (CYClipboard::*)() const;
using Lister = bool (CYClipboard::*)() const;

struct TypedCase {
  const char* type;
  Setter set;
  Getter get;  // null where the type has no reader
  Lister has;  // null where the type has no listed test
};

TEST(CYClipboard, TypedEntriesUseTheirFixedTypes) {
  const TypedCase cases[] = {
      {"public.png", &CYClipboard::setPNG, &CYClipboard::png, &CYClipboard::hasPNG},
      {"public.jpeg", &CYClipboard::setJPEG, &CYClipboard::jpeg, &CYClipboard::hasJPEG},
      {"com.compuserve.gif", &CYClipboard::setGIF, &CYClipboard::gif, &CYClipboard::hasGIF},
      {"public.tiff", &CYClipboard::setTIFF, &CYClipboard::tiff, &CYClipboard::hasTIFF},
      {"public.rtf", &CYClipboard::setRTFData, nullptr, &CYClipboard::hasRTF},
      {"com.microsoft.bmp", &CYClipboard::setBMP, &CYClipboard::bmp, nullptr},
      {"public.html", &CYClipboard::setHTML, &CYClipboard::html, &CYClipboard::hasHTML},
      {"com.microsoft.dib", &CYClipboard::setDIB, nullptr, &CYClipboard::hasDIB},
      {"com.microsoft.dibv5", &CYClipboard::setDIBV5, nullptr, &CYClipboard::hasDIBV5},
  };
  for (const TypedCase& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    if (c.has) {
      EXPECT_FALSE((clipboard.get()->*c.has)()) << c.type;
    }
    EXPECT_EQ((clipboard.get()->*c.set)(dataOf("bytes").get()), 0) << c.type;
    EXPECT_EQ(typesOf(clipboard.get()), std::vector<std::string>{c.type});
    EXPECT_EQ(bytesOf(dataFor(clipboard.get(), c.type).get()), clipboard_test::utf8Bytes("bytes")) << c.type;
    if (c.get) {
      EXPECT_EQ(bytesOf((clipboard.get()->*c.get)().get()), clipboard_test::utf8Bytes("bytes")) << c.type;
    }
    if (c.has) {
      EXPECT_TRUE((clipboard.get()->*c.has)()) << c.type;
    }
    // A null store makes it a promise, still listed.
    EXPECT_EQ((clipboard.get()->*c.set)(nullptr), 0) << c.type;
    EXPECT_EQ(dataFor(clipboard.get(), c.type), nullptr) << c.type;
    if (c.get) {
      EXPECT_EQ((clipboard.get()->*c.get)(), nullptr) << c.type;
    }
    if (c.has) {
      EXPECT_TRUE((clipboard.get()->*c.has)()) << c.type;
    }
  }
}

TEST(CYClipboard, HasTextForAnyOfTheThreeTypes) {
  for (const std::string& type : kTextTypes) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    clipboard->setItem(zString(type).get(), nullptr);
    EXPECT_TRUE(clipboard->hasText()) << type;
  }
}

TEST(CYClipboard, TypeTestsCompareNamesOnly) {
  using Test = bool (*)(const ZString*);
  const std::pair<Test, std::vector<const char*>> cases[] = {
      {&CYClipboard::isTextType,
       {"public.utf8-plain-text", "public.utf16-external-plain-text", "public.utf16-plain-text"}},
      {&CYClipboard::isHTMLType, {"public.html"}},
      {&CYClipboard::isPNGType, {"public.png"}},
      {&CYClipboard::isJPEGType, {"public.jpeg"}},
      {&CYClipboard::isDIBType, {"com.microsoft.dib"}},
      {&CYClipboard::isDIBV5Type, {"com.microsoft.dibv5"}},
  };
  const char* all[] = {"public.utf8-plain-text",
                       "public.utf16-external-plain-text",
                       "public.utf16-plain-text",
                       "public.html",
                       "public.png",
                       "public.jpeg",
                       "com.microsoft.dib",
                       "com.microsoft.dibv5",
                       "public.PNG",
                       "public.png ",
                       "public.plain-text",
                       ""};
  for (const auto& [test, accepted] : cases) {
    for (const char* name : all) {
      const bool expected = std::find_if(accepted.begin(), accepted.end(),
                                         [&](const char* a) { return std::string(a) == name; }) != accepted.end();
      EXPECT_EQ(test(zString(name).get()), expected) << name;
    }
    EXPECT_FALSE(test(nullptr));
  }
}

}  // namespace
