// SDL's text events as the toolkit's typing: committed text, and the input
// method's composition with its caret and selection counted in UTF-16 units.

#include "platform/UIKitSDL/UISDLText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/ZResultCodes.h"

namespace {

std::string utf8(const ZString* text) { return text ? text->utf8String() : std::string("(null)"); }

SDL_TextInputEvent textInput(const char* bytes, size_t count) {
  SDL_TextInputEvent event{};
  event.type = SDL_TEXTINPUT;
  std::memcpy(event.text, bytes, count);
  return event;
}

SDL_TextInputEvent textInput(const char* text) { return textInput(text, std::strlen(text) + 1); }

TEST(SDLText, CommittedTextIsTheEventsUTF8) {
  EXPECT_EQ(utf8(uiSDLCommittedText(textInput("a")).get()), "a");
  EXPECT_EQ(utf8(uiSDLCommittedText(textInput("é€")).get()), "é€");
  EXPECT_EQ(utf8(uiSDLCommittedText(textInput("日本語")).get()), "日本語");
  EXPECT_EQ(uiSDLCommittedText(textInput("😀")).get()->length(), 2);
}

TEST(SDLText, EmptyTextAndBytesThatAreNotUTF8CommitNothing) {
  EXPECT_FALSE(uiSDLCommittedText(textInput("")));
  EXPECT_FALSE(uiSDLCommittedText(textInput("\xC3")));
  EXPECT_FALSE(
      uiSDLCommittedText(textInput("a\xFF"
                                   "b")));
  EXPECT_FALSE(uiSDLCommittedText(textInput("\xED\xA0\x80")));  // a lone surrogate
}

TEST(SDLText, AFullBufferWithoutANulIsReadToItsEndAndNoFurther) {
  const std::string full(sizeof(SDL_TextInputEvent::text), 'x');
  const SDL_TextInputEvent event = textInput(full.data(), full.size());
  EXPECT_EQ(utf8(uiSDLCommittedText(event).get()), full);
}

SDL_TextEditingEvent editing(const char* text, int32_t start, int32_t length) {
  SDL_TextEditingEvent event{};
  event.type = SDL_TEXTEDITING;
  std::strncpy(event.text, text, sizeof event.text - 1);
  event.start = start;
  event.length = length;
  return event;
}

TEST(SDLText, CompositionPositionsCountUTF16Units) {
  const struct {
    const char* name;
    const char* text;
    int32_t start, length;
    int64_t location, units;
  } kCases[] = {
      {"caret at the end", "abc", 3, 0, 3, 0},
      {"caret inside", "abc", 1, 0, 1, 0},
      {"selection", "abc", 1, 2, 1, 2},
      {"kana caret", "にほん", 2, 0, 2, 0},
      // Each of these faces is two units.
      {"caret after a pair", "😀😁x", 1, 0, 2, 0},
      {"selection over a pair", "a😀😁", 1, 2, 1, 4},
      {"caret past the end", "ab", 9, 0, 2, 0},
      {"selection past the end", "ab", 1, 9, 1, 1},
      {"negative start", "ab", -3, 1, 0, 1},
      {"negative length", "ab", 1, -1, 1, 0},
      {"ended", "", 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    UISDLComposition composition;
    ASSERT_EQ(uiSDLComposition(editing(c.text, c.start, c.length), composition), kZResultOK) << c.name;
    EXPECT_EQ(utf8(composition.text.get()), c.text) << c.name;
    EXPECT_EQ(composition.selection.location, c.location) << c.name;
    EXPECT_EQ(composition.selection.length, c.units) << c.name;
  }
}

TEST(SDLText, ACompositionThatIsNotUTF8IsRefusedAndLeavesTheOldOne) {
  UISDLComposition composition;
  ASSERT_EQ(uiSDLComposition(editing("かな", 1, 1), composition), kZResultOK);
  EXPECT_EQ(uiSDLComposition(editing("\xE3\x81", 0, 0), composition), kZResultInvalidArguments);
  EXPECT_EQ(utf8(composition.text.get()), "かな");
  EXPECT_EQ(composition.selection.location, 1);
  EXPECT_EQ(composition.selection.length, 1);
}

TEST(SDLText, AFullCompositionBufferWithoutANulIsReadToItsEnd) {
  SDL_TextEditingEvent event{};
  std::memset(event.text, 'y', sizeof event.text);
  event.start = 40;
  UISDLComposition composition;
  ASSERT_EQ(uiSDLComposition(event, composition), kZResultOK);
  EXPECT_EQ(utf8(composition.text.get()), std::string(sizeof event.text, 'y'));
  EXPECT_EQ(composition.selection.location, int64_t(sizeof event.text));
}

TEST(SDLText, TheLongFormCarriesTextBeyondTheShortBuffer) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "漢字";
  SDL_TextEditingExtEvent event{};
  event.type = SDL_TEXTEDITING_EXT;
  event.text = text.data();
  event.start = 39;
  event.length = 1;
  UISDLComposition composition;
  ASSERT_EQ(uiSDLComposition(event, composition), kZResultOK);
  EXPECT_EQ(utf8(composition.text.get()), text);
  EXPECT_EQ(composition.selection.location, 39);
  EXPECT_EQ(composition.selection.length, 1);
  event.text = nullptr;
  ASSERT_EQ(uiSDLComposition(event, composition), kZResultOK);
  EXPECT_EQ(composition.text->length(), 0);
}

}  // namespace
