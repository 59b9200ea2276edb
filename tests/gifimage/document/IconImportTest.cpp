// SPDX-License-Identifier: GPL-2.0-or-later
// Frames made from icons: the icon drawn over white, its AND mask (or alpha 0) becoming the frame's transparency.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "platform/Icon.h"
#include "tests/support/IcoBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(IconImport, TheAndMaskBecomesTheFramesTransparency) {
  struct Case {
    const char* name;
    testsupport::IconBitmapBuilder image;
    // '.' transparent; otherwise the letter of the frame's colour (alpha 8 over white gives 'p').
    std::vector<std::string> expected;
  };
  // In the 32-bit case the '.' pixel has alpha F, so it counts as opaque and comes out black, K,
  // while the G with alpha 0 becomes the transparent pixel.
  const Case cases[] = {
      {"4-bit with mask", {4, {"R.W", "..B"}, {}}, {"R.W", "..B"}},
      {"24-bit with mask", {24, {"RGW", "K.B"}, {}}, {"RGW", "K.B"}},
      {"32-bit alpha, mask ignored", {32, {"RG.", "KGB"}, {"F0F", "F8F"}}, {"R.K", "KpB"}},
      {"nothing masked", {24, {"RG", "KB"}, {}}, {"RG", "KB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = testsupport::IcoFile({c.image.Build()});
    TBytesStream stream(file.data(), file.size());
    TIcon icon;
    icon.LoadFromStream(stream);

    // No colour reduction, so the frame's table holds the icon's exact colours and they can be
    // compared for equality.
    TGIFImage gif(TGIFImageSettings{.ColorReduction = rmNone});
    auto owned = std::make_unique<TGIFSubImage>(&gif);
    owned->Assign(static_cast<const TGraphic&>(icon));
    // Stays valid after the move: ownership passes to the list, but the object keeps its address.
    TGIFSubImage& frame = *owned;
    gif.Images().Add(std::move(owned));

    bool anyClear = false;
    for (const std::string& row : c.expected) anyClear = anyClear || row.find('.') != std::string::npos;
    ASSERT_EQ(frame.Transparent(), anyClear);
    // No pixel index equals -1, so without transparency the check below demands that every pixel
    // be opaque.
    const int t = anyClear ? frame.GraphicControlExtension()->GetTransparentColorIndex() : -1;
    for (int y = 0; y < frame.Height(); ++y)
      for (int x = 0; x < frame.Width(); ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const char want = c.expected[y][x];
        const int index = frame.GetPixel(x, y);
        EXPECT_EQ(index == t, want == '.');
        // The colour stored under the transparent index is left unchecked; what matters is that
        // the pixel uses it.
        if (want == '.') continue;
        // Green at alpha 136 over white: (255 * 119 + 127) / 255 = 119 for red and blue.
        const TColor colour = want == 'p' ? RGB(119, 255, 119) : testsupport::LegendColor(want);
        EXPECT_EQ(TGIFColorMap::RGB2Color(frame.ColorMap()[index]), colour);
      }
  }
}

}  // namespace
