// The window icon is the game's picture: a dark tile with the ball, the paddle and the bricks,
// see-through round its corners so that the task bar's background shows there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window_icon.h"

namespace {

struct Probe {
  int X, Y;
  const char* What;
  bool (*Holds)(const uint8_t* P);
};

TEST(WindowIcon, ShowsTheBallThePaddleAndTheBricksOnAnOpaqueTile) {
  const std::vector<uint8_t> Px = plat::WindowIconPixels();
  ASSERT_EQ(Px.size(), static_cast<size_t>(plat::kWindowIconSize * plat::kWindowIconSize * 4));
  const Probe Probes[] = {
      {0, 0, "a see-through corner", [](const uint8_t* P) { return P[3] == 0; }},
      {31, 31, "a see-through corner", [](const uint8_t* P) { return P[3] == 0; }},
      {16, 3, "the opaque tile", [](const uint8_t* P) { return P[3] == 255; }},
      {19, 17, "the white ball", [](const uint8_t* P) { return P[0] > 200 && P[1] > 200 && P[2] > 200; }},
      {16, 25, "the blue paddle", [](const uint8_t* P) { return P[2] > 200 && P[0] < 100; }},
      {6, 8, "a red brick", [](const uint8_t* P) { return P[0] > 180 && P[1] < 110; }},
  };
  for (const Probe& C : Probes) {
    const uint8_t* P = &Px[static_cast<size_t>(C.Y * plat::kWindowIconSize + C.X) * 4];
    EXPECT_TRUE(C.Holds(P)) << C.What << " at " << C.X << "," << C.Y << ": " << int(P[0]) << " " << int(P[1])
                            << " " << int(P[2]) << " " << int(P[3]);
  }
}

TEST(WindowIcon, AWindowThatIsNoneIsLeftAlone) { plat::ApplyWindowIcon(nullptr); }

}  // namespace
