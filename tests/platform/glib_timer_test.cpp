#include "platform/glib_timer.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/glib_platform.h"
#include "support/main_loop.h"
#include "util/error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing_support::RunMainLoopFor;
using testing_support::RunMainLoopUntil;

gint64 Microseconds(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

class GLibTimerTest : public ::testing::Test {
 protected:
  GLibPlatform platform_;
};

TEST_F(GLibTimerTest, TicksAtTheIntervalWhileTheLoopRuns) {
  std::vector<gint64> ticks;
  GLibTimer timer([&ticks] { ticks.push_back(g_get_monotonic_time()); });
  const gint64 start = g_get_monotonic_time();

  timer.SetInterval(20);
  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks.size() >= 3; }));
  EXPECT_GE(ticks[0] - start, Microseconds(20ms));
}

TEST_F(GLibTimerTest, StopsWhenTheIntervalIsSetToZero) {
  int ticks = 0;
  GLibTimer timer([&ticks] { ++ticks; });
  timer.SetInterval(10);
  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks == 1; }));

  timer.SetInterval(0);
  RunMainLoopFor(100ms);
  EXPECT_EQ(ticks, 1);
}

TEST_F(GLibTimerTest, CanBeRestartedAndStoppedFromItsOwnTick) {
  int ticks = 0;
  std::unique_ptr<GLibTimer> timer;
  timer = std::make_unique<GLibTimer>([&] {
    ++ticks;
    timer->SetInterval(ticks == 1 ? 15 : 0);
  });
  timer->SetInterval(10);

  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks == 2; }));
  RunMainLoopFor(100ms);
  EXPECT_EQ(ticks, 2);
}

TEST_F(GLibTimerTest, CanBeDestroyedFromItsOwnTick) {
  int ticks = 0;
  std::unique_ptr<GLibTimer> timer;
  timer = std::make_unique<GLibTimer>([&] {
    ++ticks;
    timer.reset();
  });
  timer->SetInterval(10);

  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks == 1; }));
  RunMainLoopFor(60ms);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
}

// The first tick yields for many intervals, as a download run does between
// batches; with `restartFirst` it sets the interval again before, as a new
// download started during the run does.
void ExpectNoNestedTick(GLibPlatform& platform, bool restartFirst) {
  int ticks = 0;
  int depth = 0;
  int deepest = 0;
  std::unique_ptr<GLibTimer> timer;
  timer = std::make_unique<GLibTimer>([&] {
    ++depth;
    deepest = std::max(deepest, depth);
    if (++ticks == 1) {
      if (restartFirst) timer->SetInterval(5);
      const gint64 until = g_get_monotonic_time() + Microseconds(100ms);
      while (g_get_monotonic_time() < until) {
        platform.Yield();
        g_usleep(1000);
      }
    }
    --depth;
  });
  timer->SetInterval(5);

  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks >= 3; }));
  EXPECT_EQ(deepest, 1);
}

TEST_F(GLibTimerTest, DoesNotTickInsideAHandlerThatYields) {
  ExpectNoNestedTick(platform_, false);
}

TEST_F(GLibTimerTest, DoesNotTickInsideAHandlerThatRestartsItAndYields) {
  ExpectNoNestedTick(platform_, true);
}

TEST_F(GLibTimerTest, KeepsTickingAfterAHandlerThrows) {
  int ticks = 0;
  GLibTimer timer([&ticks] {
    if (++ticks == 1) throw std::runtime_error("quote run broke");
  });
  timer.SetInterval(10);

  ::testing::internal::CaptureStderr();
  const bool secondTick = RunMainLoopUntil([&ticks] { return ticks == 2; });
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(secondTick);
  EXPECT_THAT(log, HasSubstr("quote run broke"));
}

TEST_F(GLibTimerTest, RejectsANegativeInterval) {
  int ticks = 0;
  GLibTimer timer([&ticks] { ++ticks; });
  timer.SetInterval(10);

  EXPECT_THROW(timer.SetInterval(-1), Error);
  ASSERT_TRUE(RunMainLoopUntil([&ticks] { return ticks == 1; }));
}

TEST_F(GLibTimerTest, IsWhatThePlatformCreates) {
  int ticks = 0;
  const auto timer = platform_.CreateTimer([&ticks] { ++ticks; });
  timer->SetInterval(10);

  EXPECT_TRUE(RunMainLoopUntil([&ticks] { return ticks == 1; }));
}

gboolean CountOnce(gpointer data) {
  ++*static_cast<int*>(data);
  return G_SOURCE_REMOVE;
}

TEST(GLibPlatformYield, RunsEveryPendingIdleCallbackAndReturns) {
  int ran = 0;
  for (int i = 0; i < 3; ++i)
    g_idle_add(CountOnce, &ran);

  GLibPlatform().Yield();
  EXPECT_EQ(ran, 3);
}

TEST(GLibPlatformYield, RunsCallbacksQueuedWhileItYields) {
  struct Chain {
    int remaining = 4;
    int ran = 0;
  } chain;
  g_idle_add(
      [](gpointer data) {
        auto& chain = *static_cast<Chain*>(data);
        ++chain.ran;
        return gboolean{--chain.remaining > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE};
      },
      &chain);

  GLibPlatform().Yield();
  EXPECT_EQ(chain.ran, 4);
}

TEST(GLibPlatformYield, DispatchesATimerTickThatIsDue) {
  int ticks = 0;
  GLibTimer timer([&ticks] { ++ticks; });
  timer.SetInterval(20);
  g_usleep(30000);

  GLibPlatform().Yield();
  EXPECT_GE(ticks, 1);
}

}  // namespace
}  // namespace korvane
