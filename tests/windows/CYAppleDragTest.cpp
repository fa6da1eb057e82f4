// The Apple drag record: identifiers, the deadline for the server's answer
// and the server's drag data, taken only for the current drag in time.

#include "app/connection/CYAppleDrag.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "app/connection/CYNotifyIcon.h"
#include "foundation/ZStringUTF8.h"

namespace {

// Apple pasteboard data holding the text, written by the clipboard model.
ZSmartPtr<ZData> pasteboardWithText(const char* text) {
  ZSmartPtr<CYClipboard> source = CYClipboard::create();
  source->setText(zString(text).get());
  return source->appleData();
}

TEST(CYAppleDrag, StartsWithoutADrag) {
  ZSmartPtr<CYAppleDrag> drag = CYAppleDrag::create();
  EXPECT_EQ(drag->identifier(), 0);
  EXPECT_FALSE(drag->deadline());
  ASSERT_TRUE(drag->content());
  EXPECT_TRUE(drag->content()->isEmpty());
  EXPECT_STREQ(drag->className(), "CYAppleDrag");
}

TEST(CYAppleDrag, EachBeginHasANewIdentifierAndDeadline) {
  ZSmartPtr<CYAppleDrag> drag = CYAppleDrag::create();
  std::set<int32_t> seen;
  for (int i = 0; i < 50; ++i) {
    const int32_t identifier = drag->begin();
    EXPECT_NE(identifier, 0);
    EXPECT_EQ(drag->identifier(), identifier);
    const double left = drag->deadline()->secondsSinceNow();
    EXPECT_GT(left, 9.0);
    EXPECT_LE(left, 10.0);
    seen.insert(identifier);
  }
  EXPECT_GT(seen.size(), 45u);
}

TEST(CYAppleDrag, DataForTheCurrentDragFillsTheContent) {
  ZSmartPtr<CYAppleDrag> drag = CYAppleDrag::create();
  const int32_t identifier = drag->begin();
  ASSERT_EQ(drag->receiveItems(identifier, pasteboardWithText("dragged").get()), 0);
  ZSmartPtr<ZString> text = drag->content()->text();
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->utf8String()), "dragged");
}

// Data before any drag, for another drag or after the deadline is the
// server's alone: refused, and the content stays as it was.
TEST(CYAppleDrag, DataOutsideTheCurrentDragIsRefused) {
  ZSmartPtr<ZData> items = pasteboardWithText("unasked");
  ZSmartPtr<CYAppleDrag> drag = CYAppleDrag::create();
  EXPECT_EQ(drag->receiveItems(0, items.get()), -1);

  const int32_t identifier = drag->begin();
  ASSERT_EQ(drag->receiveItems(identifier, pasteboardWithText("kept").get()), 0);
  EXPECT_EQ(drag->receiveItems(identifier + 1, items.get()), -1);
  EXPECT_EQ(std::string(drag->content()->text()->utf8String()), "kept");

  ZSmartPtr<CYAppleDrag> late = CYAppleDrag::create();
  const int32_t brief = late->begin(0.01);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(late->receiveItems(brief, items.get()), -1);
  EXPECT_TRUE(late->content()->isEmpty());
}

TEST(CYNotifyIcon, KeepsItsIdentifiersWithoutAnIcon) {
  ZSmartPtr<CYNotifyIcon> icon = CYNotifyIcon::create(12, -3);
  EXPECT_EQ(icon->m_firstIdentifier, 12);
  EXPECT_EQ(icon->m_secondIdentifier, -3);
  EXPECT_FALSE(icon->m_icon);
  EXPECT_STREQ(icon->className(), "CYNotifyIcon");
  EXPECT_EQ(zCastBorrowed<CYNotifyIcon>(icon.get()), icon.get());
}

}  // namespace
