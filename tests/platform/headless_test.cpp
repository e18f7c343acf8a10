#include "platform/headless.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop_platform.h"

namespace korvane {
namespace {

TEST(HeadlessMessageBox, WritesTitleKindAndWholeTextToStandardError) {
  struct Case {
    MessageIcon icon;
    std::string prompt;
    std::string expected;
  };
  const Case cases[] = {
      {MessageIcon::kInformation, "Quote server doesn't return any quotes!",
       "Korvane (information): Quote server doesn't return any quotes!\n"},
      {MessageIcon::kWarning, "No quotes for:\r\nABC+XYZ\r\nTry another.",
       "Korvane (warning): No quotes for:\r\nABC+XYZ\r\nTry another.\n"},
  };
  const auto platform = CreateHeadlessPlatform();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    ::testing::internal::CaptureStderr();
    platform->MessageBox(c.prompt, c.icon);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
  }
}

// A worker whose host has left the bus has nobody to show a box to.
TEST(HeadlessMessageBox, ShowsNothingOnceTheHostHasGone) {
  const auto platform = CreateHeadlessPlatform();
  platform->HostGone();
  ::testing::internal::CaptureStderr();
  platform->MessageBox("Quote server doesn't return any quotes!", MessageIcon::kInformation);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace korvane
