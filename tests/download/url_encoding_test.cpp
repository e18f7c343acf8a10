#include "download/url_encoding.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(EncodeSymbolForUrl, KeepsOrdinarySymbolsByteForByte) {
  for (const char* symbol : {"ABC.TO", "T:ABC.PR.A", "ABC_pa.TO", "^TSE", "$@CCO-O", "*ABC",
                             "ABC-T", "I:$INDU", "AB(C)!~;,/'"}) {
    EXPECT_EQ(EncodeSymbolForUrl(symbol), symbol);
  }
}

TEST(EncodeSymbolForUrl, EncodesWhatCouldChangeTheRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"A B", "A%20B"},
      {"A\r\nHost: x", "A%0D%0AHost:%20x"},
      {"A&s=B", "A%26s%3DB"},
      {"A+B", "A%2BB"},
      {"A#B?C", "A%23B%3FC"},
      {"50%", "50%25"},
      {"\"<>[]\\`{|}", "%22%3C%3E%5B%5D%5C%60%7B%7C%7D"},
      {"\x7F", "%7F"},
      {"\xC3\xA9", "%C3%A9"},  // é
  };
  for (const auto& [symbol, encoded] : cases)
    EXPECT_EQ(EncodeSymbolForUrl(symbol), encoded);
}

}  // namespace
}  // namespace korvane
