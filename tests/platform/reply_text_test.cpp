#include "platform/reply_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedText) {
  for (const std::string& text :
       {std::string(""), std::string("ABC.TO,1.25\r\n"), std::string("a\0b", 3),
        std::string("caf\xC3\xA9"), std::string("\xE2\x82\xAC"), std::string("\xED\x9F\xBF"),
        std::string("\xF0\x9F\x93\x88"), std::string("\xF4\x8F\xBF\xBF")}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsValidUtf8(text));
  }
}

TEST(IsValidUtf8, RejectsMalformedText) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  const Case cases[] = {
      {"lone continuation byte", "a\x80"},
      {"Latin-1 letter", "caf\xE9"},
      {"sequence cut off at the end", "\xE2\x82"},
      {"sequence cut off by ASCII", "\xE2\x82z"},
      {"overlong two-byte form", "\xC0\x80"},
      {"overlong three-byte form", "\xE0\x80\xAF"},
      {"overlong four-byte form", "\xF0\x80\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"byte never used", "\xF5\x80\x80\x80"},
      {"bad third byte", "\xE2\x82\x41"},
      {"bad fourth byte", "\xF0\x9F\x93\xC0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(IsValidUtf8(c.bytes));
  }
}

TEST(DecodeWindows1252, MapsEveryByteToItsCharacter) {
  struct Case {
    std::string byte;
    std::string utf8;
  };
  const Case cases[] = {
      {"A", "A"},
      {std::string(1, '\0'), std::string(1, '\0')},
      {"\x7F", "\x7F"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // undefined: the control of the same number
      {"\x8A", "\xC5\xA0"},      // S with caron
      {"\x8D", "\xC2\x8D"},
      {"\x8F", "\xC2\x8F"},
      {"\x90", "\xC2\x90"},
      {"\x93", "\xE2\x80\x9C"},  // left double quotation mark
      {"\x99", "\xE2\x84\xA2"},  // trade mark sign
      {"\x9D", "\xC2\x9D"},
      {"\x9F", "\xC5\xB8"},  // Y with diaeresis
      {"\xA0", "\xC2\xA0"},
      {"\xE9", "\xC3\xA9"},  // e with acute
      {"\xFF", "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(DecodeWindows1252(c.byte), c.utf8);
  }
}

TEST(ReplyBodyToUtf8, KeepsValidUtf8AsItIs) {
  const std::string body = "\xE2\x82\xAC 1.5 caf\xC3\xA9";
  EXPECT_EQ(ReplyBodyToUtf8(body), body);
}

TEST(ReplyBodyToUtf8, DecodesTheWholeBodyWhenAnyPartIsNotUtf8) {
  // The valid UTF-8 pair at the start is read as two Windows-1252 letters.
  EXPECT_EQ(ReplyBodyToUtf8("\xC3\xA9 caf\xE9"), "\xC3\x83\xC2\xA9 caf\xC3\xA9");
}

}  // namespace
}  // namespace korvane
