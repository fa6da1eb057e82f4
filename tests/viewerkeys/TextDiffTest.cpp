// The typing field's diff: where two texts part, how many BackSpaces and
// what text follow, for the characters that trip a count of UTF-16 units;
// and random edit scripts through the viewer's real field, typed into a
// model of the remote side, which must end as the field shows.

#include <random>

#include "app/viewer/CYViewerTextDiff.h"
#include "tests/viewerkeys/KeysTestSupport.h"
#include "tests/viewerkeys/TextEditScript.h"

namespace viewerkeys_test {
namespace {

using viewer_keys::Text;

TEST(CYViewerTextDiffTest, BackSpacesAndTextForEachChange) {
  struct Case {
    const char* name;
    Text before;
    Text after;
    int64_t start;
    int64_t backspaces;
    Text added;
  };
  const Case cases[] = {
      {"a letter typed", u" ", u" a", 1, 0, u"a"},
      {"a letter deleted", u" a", u" ", 1, 1, u""},
      {"the field emptied", u" ", u"", 0, 1, u""},
      {"no change", u" ab", u" ab", 3, 0, u""},
      {"a word replaced", u" hello", u" help!", 4, 2, u"p!"},
      {"a word replaced by an emoji", u" héllo", u" 😀", 1, 5, u"😀"},
      {"an emoji for one with the same first unit", u" 😀", u" 😃", 1, 1, u"😃"},
      {"an emoji deleted", u" a😀", u" a", 2, 1, u""},
      {"an accent added to a bare letter", u" e", u" e\u0301", 2, 0, u"\u0301"},
      {"an accent changed", u" e\u0301x", u" e\u0302x", 1, 2, u"e\u0302x"},
      {"half a flag deleted", u" 🇺🇸", u" 🇺", 1, 1, u"🇺"},
      {"a family joined by ZWJ, one member deleted", u" 👨\u200D👩", u" 👨\u200D", 1, 1, u"👨\u200D"},
      {"a skin tone added", u" 👍", u" 👍🏻", 3, 0, u"🏻"},
      {"CR LF is one character", u" a\r\n", u" a", 2, 1, u""},
      {"Hangul jamo make one syllable", u" \u1100\u1161", u" \u1100", 1, 1, u"\u1100"},
      {"text typed in the middle", u" abc", u" aXbc", 2, 2, u"Xbc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CYViewerTextDiff diff(viewer_keys::toZString(c.before).get(), viewer_keys::toZString(c.after).get());
    EXPECT_EQ(diff.start(), c.start);
    EXPECT_EQ(diff.backspaces(), c.backspaces);
    EXPECT_EQ(viewer_keys::toText(diff.added().get()), c.added);
    EXPECT_EQ(diff.added() != nullptr, !c.added.empty());
  }
}

TEST(CYViewerTextDiffTest, NullTextsAreEmpty) {
  const CYViewerTextDiff fromNothing(nullptr, viewer_keys::toZString(u"ab").get());
  EXPECT_EQ(fromNothing.backspaces(), 0);
  EXPECT_EQ(viewer_keys::toText(fromNothing.added().get()), u"ab");
  const CYViewerTextDiff toNothing(viewer_keys::toZString(u"a😀").get(), nullptr);
  EXPECT_EQ(toNothing.backspaces(), 2);
  EXPECT_FALSE(toNothing.added());
}

class TypingScriptTest : public KeysTest {};

// The viewer's field, edited as a person does, over seeded random scripts.
TEST_F(TypingScriptTest, RandomEditsLeaveTheRemoteSideAsTheFieldShows) {
  UITextField* typing = field();
  viewer_keys::RemoteBuffer remote;
  m_connection->typed = [&](const KeyCall& call) {
    if (call.kind == "named" && call.text == "backspace") remote.backspace();
    if (call.kind == "text") remote.type(viewer_keys::toText(zString(call.text).get()));
  };
  const auto make = [&](const viewer_keys::FieldEdit& edit) {
    typing->setSelectedRange({edit.from, edit.to - edit.from});
    if (edit.backspace) {
      typing->deleteBackward();
    } else {
      typing->insertText(viewer_keys::toZString(edit.text).get());
    }
  };
  const auto read = [&] { return viewer_keys::toText(typing->text().get()); };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    m_viewer->resetTextField();
    const std::string fault =
        viewer_keys::playTypingScript([&] { return static_cast<uint8_t>(random()); }, 60, remote, make, read);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(viewer_keys::toText(m_viewer->previousText().get()), read());
  }
  EXPECT_FALSE(tooltipShown());
}

}  // namespace
}  // namespace viewerkeys_test
