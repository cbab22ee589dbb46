// The batch's pacing of post starts and the handing out of its rows.
#include "core/row_dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvexo {
namespace {

using namespace std::chrono_literals;

TEST(Pacer, StartsAreAtLeastOneIntervalApart) {
  const Pacer::Clock::time_point t0{};
  Pacer unlimited(0);
  EXPECT_EQ(unlimited.Reserve(t0), t0);
  EXPECT_EQ(unlimited.Reserve(t0), t0);

  Pacer four(4);
  EXPECT_EQ(four.Reserve(t0), t0);
  EXPECT_EQ(four.Reserve(t0), t0 + 250ms);           // wanted at once: queued
  EXPECT_EQ(four.Reserve(t0 + 100ms), t0 + 500ms);
  EXPECT_EQ(four.Reserve(t0 + 2s), t0 + 2s);          // after a pause: at once

  // 1/3 s rounded up, so a fourth start never falls inside the first second.
  Pacer three(3);
  three.Reserve(t0);
  three.Reserve(t0);
  three.Reserve(t0);
  EXPECT_GE(three.Reserve(t0), t0 + 1s);
}

TEST(RowDispatch, HandsOutInOrderAndNothingOnceStopped) {
  RowDispatch dispatch({4, 7, 9}, 0);
  EXPECT_EQ(dispatch.Next(), 4u);
  EXPECT_EQ(dispatch.Next(), 7u);
  dispatch.Stop();
  EXPECT_EQ(dispatch.Next(), std::nullopt);
  EXPECT_EQ(dispatch.Started(), 2u);

  // Stop also ends a wait for a start time.
  RowDispatch slow({1, 2}, 0.01);  // one start per 100 s
  EXPECT_EQ(slow.Next(), 1u);
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    slow.Stop();
  });
  EXPECT_EQ(slow.Next(), std::nullopt);
  stopper.join();
  EXPECT_EQ(slow.Started(), 1u);
}

// A pause holds back every row until the resume; a stop ends the wait.
TEST(RowDispatch, APauseHandsOutNothingUntilTheResume) {
  RowDispatch dispatch({4, 7, 9}, 0);
  EXPECT_EQ(dispatch.Next(), 4u);
  dispatch.Pause();
  EXPECT_TRUE(dispatch.Paused());
  std::optional<std::size_t> waited;
  std::thread client([&] { waited = dispatch.Next(); });
  std::this_thread::sleep_for(50ms);  // a dispatch that ignored the pause would hand out 7 now
  EXPECT_EQ(dispatch.Started(), 1u);
  dispatch.Resume();
  client.join();
  EXPECT_EQ(waited, 7u);

  dispatch.Pause();
  std::thread stopped([&] { waited = dispatch.Next(); });
  dispatch.Stop();
  stopped.join();
  EXPECT_EQ(waited, std::nullopt);
  EXPECT_EQ(dispatch.Started(), 2u);

  // A row waiting for its start time waits for the resume as well.
  RowDispatch slow({1, 2}, 0.01);  // one start per 100 s
  EXPECT_EQ(slow.Next(), 1u);
  std::thread pacing([&] { waited = slow.Next(); });
  slow.Pause();
  slow.Stop();
  pacing.join();
  EXPECT_EQ(waited, std::nullopt);
}

}  // namespace
}  // namespace tarvexo
