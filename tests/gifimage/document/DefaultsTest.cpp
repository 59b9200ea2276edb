// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "gifimage/GIFImage.h"
#include "platform/Host.h"
#include "tests/support/DefaultsGuard.h"

// Enumerator values are pinned at compile time, so a new name slipped in ahead of a pinned one
// stops the build instead of quietly shifting the numbers.
static_assert(rmNone == 0 && rmWindowsGray == 3 && rmNetscape == 6 && rmPalette == 9);
static_assert(dmNearest == 0 && dmFloydSteinberg == 1 && dmJaJuNI == 4 && dmBurkes == 6);
static_assert(gcLZW == 0 && gcRLE == 1);
// These ordinals double as bit positions in TGIFDrawOptions::Bits(), which the hexadecimal checks
// below rely on.
static_assert(goAsync == 0 && goLoopContinously == 4 && goTile == 8 && goAutoDither == 10);
static_assert(tpIdle == 0 && tpNormal == 3 && tpTimeCritical == 6);

TEST(Defaults, InitialValues) {
  EXPECT_EQ(GIFDelayExp, 12);
  EXPECT_EQ(GIFDefaultDelay, 10);
  EXPECT_EQ(GIFMinimumDelay, 3);
  EXPECT_EQ(GIFMaximumDelay, 1000);
  // goAsync, goTransparent, goAnimate, goLoop, goDither, goAutoDither: bits 0-3, 9, 10.
  EXPECT_EQ(GIFImageDefaultDrawOptions.Bits(), 0x060F);
  EXPECT_EQ(GIFImageDefaultColorReduction, rmNetscape);
  EXPECT_EQ(GIFImageDefaultColorReductionBits, 8);
  EXPECT_EQ(GIFImageDefaultDitherMode, dmNearest);
  EXPECT_EQ(GIFImageDefaultCompression, gcLZW);
  EXPECT_EQ(GIFImageDefaultThreadPriority, tpNormal);
  EXPECT_EQ(GIFImageDefaultAnimationSpeed, 100);
  EXPECT_EQ(GIFImageMaxFramePixels, std::int64_t(1) << 28);
  // The 64-bit cast matters because 2^31 does not fit in a signed 32-bit int.
  EXPECT_EQ(GIFImageMaxReadPixels, std::int64_t(1) << 31);
  EXPECT_FALSE(DoAutoDither);
  EXPECT_FALSE(PaletteDevice);
  EXPECT_FALSE(GIFImageRenderOnLoad);
  EXPECT_FALSE(GIFImageOptimizeOnStream);
  EXPECT_EQ(CF_GIF, 0);
  EXPECT_FALSE(GIFImageInitialized());
  EXPECT_EQ(GIFImageDummyThread(), nullptr);
}

TEST(Defaults, DrawOptionsSetOperations) {
  TGIFDrawOptions s{goLoopContinously};
  EXPECT_EQ(s.Bits(), 1u << 4);
  // Excluding goTile, which was never in the set, must change nothing; each call returns the set,
  // so the calls chain.
  s.Include(goAutoDither).Include(goAsync).Exclude(goLoopContinously).Exclude(goTile);
  EXPECT_EQ(s, (TGIFDrawOptions{goAsync, goAutoDither}));
  EXPECT_TRUE(s.Contains(goAutoDither));
  EXPECT_FALSE(s.Contains(goLoopContinously));
  const TGIFDrawOptions t{goAsync, goTile};
  // Here s holds bits 0 and 10 (0x0401) and t holds bits 0 and 8 (0x0101), so the union is 0x0501.
  EXPECT_EQ((s | t).Bits(), 0x0501);
  EXPECT_EQ((s & t), TGIFDrawOptions{goAsync});
  EXPECT_EQ((s - t), TGIFDrawOptions{goAutoDither});
  EXPECT_TRUE((s - s).Empty());
  EXPECT_EQ(TGIFDrawOptions::FromBits(0x0501), s | t);
}

TEST(Defaults, GuardRestoresWhatATestChanged) {
  {
    // The guard restores the globals when the inner block closes, so the checks have to stand
    // after that block.
    testsupport::DefaultsGuard guard;
    GIFImageDefaultDitherMode = dmBurkes;
    GIFImageDefaultColorReduction = rmWindowsGray;
    GIFImageDefaultDrawOptions.Exclude(goAsync);
    CF_GIF = 49000;
  }
  EXPECT_EQ(GIFImageDefaultDitherMode, dmNearest);
  EXPECT_EQ(GIFImageDefaultColorReduction, rmNetscape);
  EXPECT_TRUE(GIFImageDefaultDrawOptions.Contains(goAsync));
  EXPECT_EQ(CF_GIF, 0);
}

class StartUp : public testing::Test {
 protected:
  // TearDown runs before the fixture's members are destroyed, so shutdown and the old screen depth
  // come first and guard_ restores the globals last.
  void TearDown() override {
    GIFImageFinalize();
    SetScreenDepth(savedDepth_);
  }
  testsupport::DefaultsGuard guard_;
  TScreenDepth savedDepth_ = ScreenDepth();
};

TEST_F(StartUp, PaletteDeviceFollowsTheScreenDepth) {
  struct Case {
    int bits, planes;
    bool palette;
  };
  // Bits times planes decides: 4 x 2 = 8 still counts as a palette device, while 1 x 9 = 9 does
  // not.
  const Case cases[] = {{32, 1, false}, {24, 1, false}, {16, 1, false}, {8, 1, true},
                        {4, 2, true},   {4, 1, true},   {1, 1, true},   {1, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits x " << c.planes << " planes");
    SetScreenDepth({c.bits, c.planes});
    // Each round needs its own start-up and shutdown, because a second start-up without a shutdown
    // would not read the new depth.
    GIFImageInitialize();
    EXPECT_EQ(PaletteDevice, c.palette);
    EXPECT_EQ(DoAutoDither, c.palette);
    ASSERT_NE(GIFImageDummyThread(), nullptr);
    EXPECT_TRUE(GIFImageDummyThread()->Suspended());
    GIFImageFinalize();
    EXPECT_EQ(GIFImageDummyThread(), nullptr);
    EXPECT_FALSE(GIFImageInitialized());
  }
}

TEST_F(StartUp, RunsOnceUntilShutdown) {
  SetScreenDepth({8, 1});
  GIFImageInitialize();
  // The pointer is kept to show that the second start-up does not create another thread.
  const TDummyThread* thread = GIFImageDummyThread();
  SetScreenDepth({32, 1});
  GIFImageInitialize();
  EXPECT_TRUE(PaletteDevice);
  EXPECT_EQ(GIFImageDummyThread(), thread);
  GIFImageFinalize();
  // A repeated shutdown must do nothing.
  GIFImageFinalize();
  EXPECT_FALSE(GIFImageInitialized());
  // Shutdown leaves the display facts as start-up found them; the next start-up reads the screen again.
  EXPECT_TRUE(PaletteDevice);
  // The screen is still at 32 bits from above, so this start-up turns both flags off.
  GIFImageInitialize();
  EXPECT_FALSE(PaletteDevice);
  EXPECT_FALSE(DoAutoDither);
}
