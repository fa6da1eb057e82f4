#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/connection/CYClipboard.h"
#include "tests/clipboard/ClipboardTestSupport.h"

namespace {

using clipboard_test::Bytes;
using clipboard_test::bytesOf;
using clipboard_test::dataOf;
using clipboard_test::encodedImage;
using clipboard_test::utf8Bytes;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A clipboard HTML block: the five header lines with the numbers given (as
// text), the document, and what follows it.
std::string block(const std::string& start, const std::string& end, const std::string& html,
                  const std::string& after = "") {
  return "Version:0.9\r\nStartHTML:" + start + "\r\nEndHTML:" + end +
         "\r\nStartFragment:0000000141\r\nEndFragment:0000000164\r\n" + html + after;
}

// Exactly 95 bytes with CR-LF line ends and a lone CR, which stays.
const std::string kDocument =
    "<html>\r\n<body>\r\n<!--StartFragment--><b>caf\xC3\xA9</b>\r<!--EndFragment-->\r\n</body>\r\n</html>";

TEST(CYClipboardWindows, HTMLBlockKeepsTheWholeDocument) {
  const std::string document = kDocument + std::string(95 - kDocument.size(), ' ');
  ASSERT_EQ(document.size(), 95u);
  const std::string text = block("0000000105", "0000000200", document, "\r\n<!-- trailing -->");
  ASSERT_EQ(text.find("<html>"), 105u);
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ASSERT_EQ(clipboard->setWindowsHTML(dataOf(text).get()), 0);
  const Bytes expected = utf8Bytes("\xEF\xBB\xBF" + replaceAll(document, "\r\n", "\n"));
  EXPECT_EQ(bytesOf(clipboard->html().get()), expected);
  EXPECT_EQ(expected.size(), 3u + 95u - 4u);
}

TEST(CYClipboardWindows, HTMLMayEndAtTheBlocksEnd) {
  const std::string document = "<p>x</p>";
  const std::string text = block("0000000105", "0000000113", document);
  ASSERT_EQ(text.size(), 113u);
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  ASSERT_EQ(clipboard->setWindowsHTML(dataOf(text).get()), 0);
  EXPECT_EQ(bytesOf(clipboard->html().get()), utf8Bytes("\xEF\xBB\xBF<p>x</p>"));
}

struct BadBlock {
  const char* name;
  std::string bytes;
};

TEST(CYClipboardWindows, UnusableHTMLBlocksStoreNothing) {
  const std::string html = "<p>hi</p>";
  const std::string good = block("0000000105", "0000000114", html);
  const BadBlock cases[] = {
      {"no StartHTML", replaceAll(good, "StartHTML:", "StartHTM_:")},
      {"no EndHTML", replaceAll(good, "EndHTML:", "EndHTM_:")},
      {"no StartFragment", replaceAll(good, "StartFragment:", "StartFragmen_:")},
      {"EndHTML before StartHTML",
       "Version:0.9\r\nEndHTML:0000000114\r\nStartHTML:0000000105\r\nStartFragment:0\r\n" + html},
      {"StartFragment before EndHTML",
       "Version:0.9\r\nStartHTML:0000000105\r\nStartFragment:0\r\nEndHTML:0000000114\r\n" + html},
      {"start beyond the data", block("0000000500", "0000000600", html)},
      {"end beyond the data", block("0000000105", "0000000115", html)},
      {"end far beyond the data", block("0000000105", "4000000000", html)},
      {"end before start", block("0000000110", "0000000105", html)},
      {"negative start", block("-000000005", "0000000114", html)},
      {"start not UTF-8", block("\xFF"
                                "000000105",
                                "0000000114", html)},
      {"end not UTF-8", block("0000000105", "000000011\xC3", html)},
      {"document not UTF-8", block("0000000105", "0000000114", "<p>h\xFF</p>")},
      {"empty", ""},
  };
  for (const BadBlock& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    clipboard->setHTML(dataOf("earlier").get());
    // A private copy of exactly the block, so reading past it is caught.
    EXPECT_EQ(clipboard->setWindowsHTML(dataOf(c.bytes).get()), -1) << c.name;
    EXPECT_EQ(bytesOf(clipboard->html().get()), utf8Bytes("earlier")) << c.name;
    EXPECT_EQ(clipboard->types()->count(), 1u) << c.name;
  }
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  EXPECT_EQ(clipboard->setWindowsHTML(nullptr), -1);
  EXPECT_TRUE(clipboard->isEmpty());
  // The good block itself is usable.
  ASSERT_EQ(clipboard->setWindowsHTML(dataOf(good).get()), 0);
  EXPECT_EQ(bytesOf(clipboard->html().get()), utf8Bytes("\xEF\xBB\xBF" + html));
}

uint32_t le32(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}
uint16_t le16(const Bytes& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

// The information header of a 32-bit bottom-up DIB, field by field.
void expectHeader(const Bytes& dib, uint32_t width, uint32_t height) {
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(le32(dib, 0), 40u);
  EXPECT_EQ(le32(dib, 4), width);
  EXPECT_EQ(le32(dib, 8), height);
  EXPECT_EQ(le16(dib, 12), 1u);
  EXPECT_EQ(le16(dib, 14), 32u);
  for (size_t at = 16; at < 40; at += 4) EXPECT_EQ(le32(dib, at), 0u) << "offset " << at;
}

TEST(CYClipboardWindows, DIBFromATwoByOnePNG) {
  // Opaque red, then opaque green.
  ZSmartPtr<ZData> png = encodedImage(kZImageTypePNG, 2, 1, {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF});
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(png.get());
  ZSmartPtr<ZData> dib = clipboard->dib();
  ASSERT_NE(dib, nullptr);
  const Bytes bytes = bytesOf(dib.get());
  ASSERT_EQ(bytes.size(), 48u);
  expectHeader(bytes, 2, 1);
  EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.end()), (Bytes{0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF}));

  // Stored, and answered from the store the second time.
  EXPECT_TRUE(clipboard->hasDIB());
  EXPECT_EQ(clipboard->dataForType(zString("com.microsoft.dib").get()), dib);
  clipboard->setPNG(dataOf("no longer an image").get());
  EXPECT_EQ(clipboard->dib(), dib);
}

TEST(CYClipboardWindows, DIBRowsRunBottomUpWithoutPadding) {
  // Three pixels a row (decoded rows are padded in memory), two rows.
  const Bytes top = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
  const Bytes bottom = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
  Bytes rgba = top;
  rgba.insert(rgba.end(), bottom.begin(), bottom.end());
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(encodedImage(kZImageTypePNG, 3, 2, rgba).get());
  const Bytes dib = bytesOf(clipboard->dib().get());
  ASSERT_EQ(dib.size(), 40u + 2 * 12);
  expectHeader(dib, 3, 2);
  const Bytes expected = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255};
  EXPECT_EQ(Bytes(dib.begin() + 40, dib.end()), expected);
}

TEST(CYClipboardWindows, StoredDIBIsReturnedUnchanged) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(encodedImage(kZImageTypePNG, 1, 1, {1, 2, 3, 255}).get());
  ZSmartPtr<ZData> stored = dataOf("a DIB from the peer");
  clipboard->setDIB(stored.get());
  EXPECT_EQ(clipboard->dib(), stored);
}

TEST(CYClipboardWindows, DIBFromJPEGWhenNoOtherImage) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setPNG(nullptr);
  clipboard->setJPEG(encodedImage(kZImageTypeJPEG, 16, 8, Bytes(16 * 8 * 4, 0xFF)).get());
  const Bytes dib = bytesOf(clipboard->dib().get());
  ASSERT_EQ(dib.size(), 40u + 16 * 8 * 4);
  expectHeader(dib, 16, 8);
  // Lossy white is still near white, and opaque.
  for (size_t at = 40; at < dib.size(); at += 4) {
    ASSERT_GE(dib[at], 250) << at;
    ASSERT_EQ(dib[at + 3], 255) << at;
  }
}

TEST(CYClipboardWindows, DIBFromATIFF) {
  // Two rows of two pixels: red, green above blue, white.
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setTIFF(clipboard_test::handWrittenTIFF(2, 2, rgb).get());
  const Bytes dib = bytesOf(clipboard->dib().get());
  ASSERT_EQ(dib.size(), 40u + 16);
  expectHeader(dib, 2, 2);
  const Bytes expected = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF};
  EXPECT_EQ(Bytes(dib.begin() + 40, dib.end()), expected);
  EXPECT_TRUE(clipboard->hasDIB());
}

// With a TIFF and a JPEG but no PNG, the DIB is the TIFF's.
TEST(CYClipboardWindows, DIBPrefersTIFFToJPEG) {
  ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setJPEG(encodedImage(kZImageTypeJPEG, 16, 16, Bytes(16 * 16 * 4, 0xFF)).get());
  clipboard->setTIFF(clipboard_test::handWrittenTIFF(1, 1, {10, 20, 30}).get());
  const Bytes dib = bytesOf(clipboard->dib().get());
  ASSERT_EQ(dib.size(), 44u);
  expectHeader(dib, 1, 1);
  EXPECT_EQ(Bytes(dib.begin() + 40, dib.end()), (Bytes{30, 20, 10, 0xFF}));
}

struct ImageChoice {
  const char* name;
  bool pngBad, tiffBad;
};

// The first image present is the one converted, even when a later one would
// decode: an undecodable PNG or TIFF in front of a good JPEG gives nothing.
TEST(CYClipboardWindows, DIBUsesPNGThenTIFFThenJPEG) {
  ZSmartPtr<ZData> jpeg = encodedImage(kZImageTypeJPEG, 2, 2, Bytes(16, 0x80));
  ZSmartPtr<ZData> garbage = dataOf("this is no image");
  const ImageChoice cases[] = {{"PNG first", true, false}, {"TIFF before JPEG", false, true}};
  for (const ImageChoice& c : cases) {
    ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
    if (c.pngBad) clipboard->setPNG(garbage.get());
    if (c.tiffBad) clipboard->setTIFF(garbage.get());
    clipboard->setJPEG(jpeg.get());
    EXPECT_EQ(clipboard->dib(), nullptr) << c.name;
    EXPECT_FALSE(clipboard->hasDIB()) << c.name;
  }
}

TEST(CYClipboardWindows, NoDIBWithoutADecodableImage) {
  ZSmartPtr<CYClipboard> empty = CYClipboard::create();
  EXPECT_EQ(empty->dib(), nullptr);
  EXPECT_TRUE(empty->isEmpty());

  ZSmartPtr<CYClipboard> promises = CYClipboard::create();
  promises->setPNG(nullptr);
  promises->setTIFF(nullptr);
  promises->setJPEG(nullptr);
  promises->setDIB(nullptr);
  EXPECT_EQ(promises->dib(), nullptr);
  EXPECT_TRUE(promises->hasNoData());

  ZSmartPtr<CYClipboard> cut = CYClipboard::create();
  Bytes png = bytesOf(encodedImage(kZImageTypePNG, 4, 4, Bytes(64, 0x40)).get());
  png.resize(png.size() - 20);
  cut->setPNG(dataOf(png).get());
  EXPECT_EQ(cut->dib(), nullptr);
  EXPECT_FALSE(cut->hasDIB());
}

}  // namespace
