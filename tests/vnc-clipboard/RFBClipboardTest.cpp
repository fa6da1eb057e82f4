// The VNC clipboard's extended-clipboard payloads, checked with zlib itself:
// what the provide payload carries (CR-LF lines, the terminating zero, only
// the formats the server takes), how a server's provide payload is read, the
// client's capabilities, and the promise types.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes inflateSync(const ZData* data) {
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = const_cast<uint8_t*>(data->bytes());
  stream.avail_in = static_cast<uInt>(data->length());
  Bytes out(1 << 16);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
  EXPECT_EQ(stream.avail_in, 0u) << "the whole payload inflates";
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

Bytes deflateSync(const Bytes& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  stream.next_in = const_cast<uint8_t*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  Bytes out(deflateBound(&stream, bytes.size()) + 64);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

Bytes item(const std::string& bytes) {
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  Bytes out(4 + bytes.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

ZSmartPtr<RFBClipboard> withCaps(uint32_t flags) {
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  clipboard->setServerCapabilities(flags, 0, 0, 0, 0);
  return clipboard;
}

TEST(RFBClipboard, CastsByItsOwnAndItsBasesName) {
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  EXPECT_NE(clipboard->castTo(RFBClipboard::kClassName), nullptr);
  EXPECT_NE(clipboard->castTo(CYClipboard::kClassName), nullptr);
  EXPECT_EQ(clipboard->serverFlags(), 0u);
  ZSmartPtr<CYClipboard> plain = CYClipboard::create();
  EXPECT_EQ(plain->castTo(RFBClipboard::kClassName), nullptr);
}

TEST(RFBClipboard, ProvideTextHasCRLFLinesAndATerminatingZero) {
  struct Case {
    const char* text;
    Bytes wire;
  } cases[] = {
      {"a\nb", {0, 0, 0, 5, 'a', '\r', '\n', 'b', 0}},
      {"a\r\nb", {0, 0, 0, 6, 'a', '\r', '\r', '\n', 'b', 0}},
      {"", {0, 0, 0, 1, 0}},
      {"ü", {0, 0, 0, 3, 0xC3, 0xBC, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZSmartPtr<RFBClipboard> clipboard = withCaps(0x1F000001);
    clipboard->setText(zString(c.text).get());
    uint32_t flags = 0;
    ZSmartPtr<ZData> payload;
    ASSERT_EQ(clipboard->extendedProvidePayload(&flags, &payload), 0);
    EXPECT_EQ(flags, 0x10000001u);
    EXPECT_EQ(inflateSync(payload.get()), c.wire);
  }
}

TEST(RFBClipboard, WithoutTheServersCapsNothingIsProvided) {
  for (uint32_t serverFlags : {0u, 0x00000007u}) {
    ZSmartPtr<RFBClipboard> clipboard = withCaps(serverFlags);
    clipboard->setText(zString("text").get());
    uint32_t flags = 0;
    ZSmartPtr<ZData> payload;
    ASSERT_EQ(clipboard->extendedProvidePayload(&flags, &payload), 0);
    EXPECT_EQ(flags, 0x10000000u);
    EXPECT_TRUE(inflateSync(payload.get()).empty());
    // A sync flush, not the stream's end: an empty stored block.
    ASSERT_GE(payload->length(), 4u);
    EXPECT_EQ(Bytes(payload->bytes() + payload->length() - 4, payload->bytes() + payload->length()),
              (Bytes{0, 0, 0xFF, 0xFF}));
  }
}

TEST(RFBClipboard, ProvideCarriesOnlyFormatsBothSidesHaveInOrder) {
  ZSmartPtr<RFBClipboard> clipboard = withCaps(0x01000007);  // text, RTF, HTML
  clipboard->setHTML(ZData::createWithBytes("<b>", 3).get());
  clipboard->setRTF(zString("{\\rtf1 x\n}").get());
  clipboard->setDIB(ZData::createWithBytes("DIB", 3).get());  // not taken
  uint32_t flags = 0;
  ZSmartPtr<ZData> payload;
  ASSERT_EQ(clipboard->extendedProvidePayload(&flags, &payload), 0);
  EXPECT_EQ(flags, 0x10000006u) << "no text in the clipboard, no DIB for the server";
  EXPECT_EQ(inflateSync(payload.get()), item(std::string("{\\rtf1 x\r\n}") + '\0') + item(std::string("<b>") + '\0'));
}

TEST(RFBClipboard, ReadsAServersProvidePayload) {
  const Bytes inflated = item(std::string("one\r\ntwo ü") + '\0') + item("<i>x</i>");
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  const Bytes compressed = deflateSync(inflated);
  ASSERT_EQ(clipboard->readExtendedProvideBytes(0x10000005, compressed.data(), compressed.size()), 0);
  EXPECT_EQ(zUTF8(clipboard->text().get()), "one\ntwo ü");
  ZSmartPtr<ZData> html = clipboard->html();
  ASSERT_TRUE(html);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(html->bytes()), html->length()), "<i>x</i>");
}

TEST(RFBClipboard, ProvideReadingEdgeCases) {
  struct Case {
    const char* name;
    uint32_t flags;
    Bytes inflated;
    int32_t result;
    const char* text;  // null: no text stored
  } cases[] = {
      {"text of length 0 is empty", 0x10000001, item(""), 0, ""},
      {"not UTF-8 stores no text", 0x10000001, item("\xFF\xFE\0"), 0, nullptr},
      {"a length beyond the payload", 0x10000001, Bytes{0, 0, 0, 9, 'a', 0}, -1, nullptr},
      {"a length word cut short", 0x10000001, Bytes{0, 0}, -1, nullptr},
      {"a length beyond the limit", 0x10000001, Bytes{0x7F, 0xFF, 0xFF, 0xFF}, -1, nullptr},
      {"text stays when RTF is cut", 0x10000003, item(std::string("kept") + '\0') + Bytes{0, 0, 1}, -1, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
    const Bytes compressed = deflateSync(c.inflated);
    EXPECT_EQ(clipboard->readExtendedProvideBytes(c.flags, compressed.data(), compressed.size()), c.result);
    ZSmartPtr<ZString> text = clipboard->text();
    if (c.text) {
      ASSERT_TRUE(text);
      EXPECT_EQ(zUTF8(text.get()), c.text);
    } else {
      EXPECT_FALSE(clipboard->hasText());
    }
  }
  const uint8_t notZlib[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(RFBClipboard::create()->readExtendedProvideBytes(0x10000001, notZlib, sizeof notZlib), -130);
}

// One format's item of exactly the largest size is read; one byte more
// refuses the payload.
TEST(RFBClipboard, AFormatAtItsSizeCapIsReadAndOneMoreIsRefused) {
  for (const uint64_t n : {RFBClipboard::kLargestFormatSize, RFBClipboard::kLargestFormatSize + 1}) {
    SCOPED_TRACE(n);
    std::string text(n, 'a');
    text.back() = '\0';
    ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
    const Bytes compressed = deflateSync(item(text));
    const bool atCap = n == RFBClipboard::kLargestFormatSize;
    EXPECT_EQ(clipboard->readExtendedProvideBytes(0x10000001, compressed.data(), compressed.size()), atCap ? 0 : -1);
    ASSERT_EQ(clipboard->hasText(), atCap);
    if (atCap) {
      EXPECT_EQ(static_cast<uint64_t>(clipboard->text()->length()), n - 1);
    }
  }
}

// A compressed payload of the largest size goes on to be inflated (and these
// zero bytes are no zlib stream); one byte more is refused unread.
TEST(RFBClipboard, ACompressedPayloadAtItsCapIsInflatedAndOneMoreIsRefused) {
  const Bytes zeros(RFBClipboard::kLargestCompressedPayload + 1, 0);
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  EXPECT_EQ(clipboard->readExtendedProvideBytes(0x10000001, zeros.data(), zeros.size() - 1), -130);
  EXPECT_EQ(clipboard->readExtendedProvideBytes(0x10000001, zeros.data(), zeros.size()), -1);
}

TEST(RFBClipboard, CapabilitiesPayloadGivesTheLargestTextAndRTFWithAutoSync) {
  for (bool autoSync : {true, false}) {
    ZSmartPtr<ZData> payload;
    EXPECT_EQ(RFBClipboard::extendedCapsPayload(&payload, autoSync), 0x1B000003u);
    ASSERT_TRUE(payload);
    const Bytes expected = autoSync ? Bytes{0, 0, 0x10, 0, 0, 0, 0x10, 0} : Bytes(8, 0);
    EXPECT_EQ(Bytes(payload->bytes(), payload->bytes() + payload->length()), expected);
  }
}

TEST(RFBClipboard, PromisedTypesAreOnlyTheFiveKnownOnes) {
  ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
  for (const char* name : {"public.rtf", "public.html", "public.utf8-plain-text", "public.png"})
    types->addObject(zString(name).get());
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  EXPECT_EQ(clipboard->addPromisedTypes(types.get()), 0);
  ASSERT_EQ(clipboard->types()->count(), 3u);
  EXPECT_EQ(zUTF8(clipboard->types()->objectAtIndexAs<ZString>(0).get()), "public.rtf");
  EXPECT_EQ(zUTF8(clipboard->types()->objectAtIndexAs<ZString>(2).get()), "public.png");
  EXPECT_TRUE(clipboard->hasNoData());

  ZSmartPtr<ZMutableArray> unknown = ZMutableArray::create();
  unknown->addObject(zString("public.html").get());
  EXPECT_EQ(RFBClipboard::create()->addPromisedTypes(unknown.get()), -1);
  EXPECT_EQ(RFBClipboard::create()->addPromisedTypes(nullptr), -1);
}

TEST(RFBClipboard, SingleItemReplacesEverything) {
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  clipboard->setText(zString("old").get());
  EXPECT_EQ(clipboard->setSingleItem(zString("public.png").get(), ZData::createWithBytes("P", 1).get()), 0);
  ASSERT_EQ(clipboard->types()->count(), 1u);
  EXPECT_TRUE(clipboard->hasPNG());
}

}  // namespace
