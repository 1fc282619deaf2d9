/*
 * Table-driven checks of placeWindow, which chooses a window's geometry from the screens' areas, a
 * saved geometry, a default size and an optional requested size, and reports whether the saved
 * placement was kept. The first screen in a list acts as the primary one. Each Case names its
 * situation, and the single test compares both the geometry and the restored flag, printing the
 * case's name on a mismatch.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// Window size used when neither a saved geometry nor a requested size applies.
const QSize defaultSize(390, 844);
// A laptop panel with a 32-pixel top bar, and a second monitor to its right.
const QRect laptop(0, 32, 1920, 1048);
// Starts at x=1920, where the laptop's area ends, and at y=0, above the laptop's top bar.
const QRect monitor(1920, 0, 2560, 1440);

// One situation: the screens' areas, the optional saved geometry and requested size, and the
// expected geometry and restored flag.
struct Case {
    const char* what;
    QList<QRect> screens;
    std::optional<QRect> saved;
    std::optional<QSize> requested;
    QRect expected;
    bool restored;
};

class WindowPlacementTest : public testing::TestWithParam<Case> {};

TEST_P(WindowPlacementTest, Places) {
    const Case& c = GetParam();
    // Centring examples: the default 390x844 gives x=(1920-390)/2=765, y=32+(1048-844)/2=134; a
    // saved 800x900 gives 560, 106; 500x700 gives 710, 206; a requested 320x640 gives 800, 236.
    const WindowPlacement placement = placeWindow(c.screens, c.saved, defaultSize, c.requested);
    // A saved window only 20 pixels on the laptop (1900 to 2400) or with its top at y=-300 is
    // centred, while one at 1700 to 2200 stays; a window larger than a 1280x720 screen is cut to
    // 1280x720 at the origin and still counts as restored.
    EXPECT_EQ(placement.geometry, c.expected) << c.what;
    // restored is true only when the saved position is kept, so an empty saved rectangle or an
    // empty screen list both report false.
    EXPECT_EQ(placement.restored, c.restored) << c.what;
}

// Centred on the laptop (primary): x = (1920 - w) / 2, y = 32 + (1048 - h) / 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementTest,
    testing::Values(Case{"nothing saved: default size, centred on the primary screen",
                         {laptop, monitor},
                         std::nullopt,
                         std::nullopt,
                         QRect(765, 134, 390, 844),
                         false},
                    Case{"saved on the primary screen comes back",
                         {laptop, monitor},
                         QRect(100, 200, 500, 700),
                         std::nullopt,
                         QRect(100, 200, 500, 700),
                         true},
                    Case{"saved on the second monitor comes back",
                         {laptop, monitor},
                         QRect(2500, 300, 800, 900),
                         std::nullopt,
                         QRect(2500, 300, 800, 900),
                         true},
                    Case{"the second monitor is gone: centred on the primary with the saved size",
                         {laptop},
                         QRect(2500, 300, 800, 900),
                         std::nullopt,
                         QRect(560, 106, 800, 900),
                         false},
                    Case{"only a sliver left on the screen: centred",
                         {laptop},
                         QRect(1900, 200, 500, 700),
                         std::nullopt,
                         QRect(710, 206, 500, 700),
                         false},
                    Case{"title bar above the top of every screen: centred",
                         {laptop, monitor},
                         QRect(100, -300, 500, 700),
                         std::nullopt,
                         QRect(710, 206, 500, 700),
                         false},
                    Case{"partly off the right edge but easy to grab: kept where the user left it",
                         {laptop},
                         QRect(1700, 100, 500, 700),
                         std::nullopt,
                         QRect(1700, 100, 500, 700),
                         true},
                    Case{"larger than its screen now: shrunk to the screen and kept inside",
                         {QRect(0, 0, 1280, 720)},
                         QRect(200, 100, 1600, 1000),
                         std::nullopt,
                         QRect(0, 0, 1280, 720),
                         true},
                    Case{"a requested size wins, at the saved position",
                         {laptop, monitor},
                         QRect(100, 200, 500, 700),
                         QSize(320, 640),
                         QRect(100, 200, 320, 640),
                         true},
                    Case{"a requested size with nothing saved: centred",
                         {laptop},
                         std::nullopt,
                         QSize(320, 640),
                         QRect(800, 236, 320, 640),
                         false},
                    Case{"a requested size larger than the primary screen is bounded by it",
                         {QRect(0, 0, 1280, 720)},
                         std::nullopt,
                         QSize(2000, 2000),
                         QRect(0, 0, 1280, 720),
                         false},
                    Case{"an empty saved geometry counts as nothing saved",
                         {laptop},
                         QRect(100, 100, 0, 0),
                         std::nullopt,
                         QRect(765, 134, 390, 844),
                         false},
                    Case{"no screens known (offscreen): the size at the origin",
                         {},
                         QRect(100, 200, 500, 700),
                         std::nullopt,
                         QRect(0, 0, 500, 700),
                         false}));

} // namespace
