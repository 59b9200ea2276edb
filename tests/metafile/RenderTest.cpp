// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's drawing called in-process, as the fuzz target calls it (the program runs it in a child of its
// own, tested through TMetafile in MetafileTest.cpp): the rows it hands out and what it refuses. Under `make
// sanitize` LeakSanitizer also checks that a refused metafile leaves nothing allocated.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "tests/metafile/MetafileFixtures.h"
#include "tests/support/TestSupport.h"
#include "tools/metafile-render/Render.h"

namespace {

using namespace metafiletest;
namespace mp = metafileprotocol;

struct Drawn {
  bool ok = false;
  int calls = 0;
  std::vector<std::uint8_t> rgba;  // every row handed out, in order
};

// refuseAfter: the number of bands taken before the callback says no (-1: never).
Drawn Render(std::uint32_t kind, const Bytes& bytes, int width, int height, int refuseAfter = -1) {
  TRenderRequest request;
  request.Kind = kind;
  request.Bytes = bytes;
  request.Width = width;
  request.Height = height;
  Drawn drawn;
  drawn.ok = RenderMetafile(request, [&](const std::uint8_t* rgba, int rows) {
    if (drawn.calls++ == refuseAfter) return false;
    drawn.rgba.insert(drawn.rgba.end(), rgba, rgba + std::size_t(width) * 4 * std::size_t(rows));
    return true;
  });
  return drawn;
}

TEST(RenderMetafile, HandsOutEveryRowOnceTopToBottomAndStopsWhenRefused) {
  // The fixtures are 100 x 80: red over (20,10)-(60,50), blue over (70,55)-(95,75), nothing elsewhere. Drawn at
  // 100 x 130 the y of a point scales by 13 / 8; a Windows metafile comes in bands of 64 rows.
  struct Case {
    const char* file;
    std::uint32_t kind;
  };
  const Case cases[] = {{"shapes.emf", mp::KindEnhanced}, {"shapes.wmf", mp::KindWindows}};
  struct Probe {
    int x, y;
    std::uint8_t r, g, b, a;
  };
  const Probe probes[] = {{40, 48, 255, 0, 0, 255}, {82, 106, 0, 0, 255, 255}, {5, 120, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFile(Fixture(c.file));
    const Drawn drawn = Render(c.kind, bytes, 100, 130);
    ASSERT_TRUE(drawn.ok);
    ASSERT_EQ(drawn.rgba.size(), std::size_t(100) * 130 * 4);
    for (const Probe& p : probes) {
      SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
      const std::uint8_t* px = &drawn.rgba[(std::size_t(p.y) * 100 + p.x) * 4];
      EXPECT_EQ(px[3], p.a);
      if (p.a != 0) {
        EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{p.r, p.g, p.b}));
      }
    }

    const Drawn refused = Render(c.kind, bytes, 100, 130, 0);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.calls, 1);
  }
}

TEST(RenderMetafile, RefusesWithoutHandingOutRows) {
  struct Case {
    const char* what;
    std::uint32_t kind;
    Bytes bytes;
  };
  const Case cases[] = {
      // libemf2svg fails on it after writing part of the SVG, which it hands out all the same.
      {"emf2svg-failure-leaks-svg.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf2svg-failure-leaks-svg.emf"))},
      // Their headers' descriptions (no length, an offset near the end) run past the file, the first at once, the
      // second after the program's name: libemf2svg read on.
      {"emf-description-past-header.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-description-past-header.emf"))},
      {"emf-description-title-past-header.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-description-title-past-header.emf"))},
      // A monochrome pattern brush whose bitmap header and bits run past its record: libemf2svg copied them from
      // beyond the bytes (a heap over-read).
      {"emf-mono-brush-bits-past-record.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-mono-brush-bits-past-record.emf"))},
      // A font record shorter than its LOGFONTW (46 bytes): libemf2svg read past it.
      {"emf-font-record-short.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-font-record-short.emf"))},
      // A world transform that comes out of libemf2svg as "nan": librsvg's text layout asserted and aborted.
      {"emf-nan-transform-rsvg-panic.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-nan-transform-rsvg-panic.emf"))},
      // Text placed, scaled or transformed by hundreds of millions of pixels: librsvg's layout asserted and aborted.
      {"emf-huge-text-coordinates-rsvg-panic-1.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-huge-text-coordinates-rsvg-panic-1.emf"))},
      {"emf-huge-text-coordinates-rsvg-panic-2.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-huge-text-coordinates-rsvg-panic-2.emf"))},
      {"emf-huge-text-coordinates-rsvg-panic-3.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-huge-text-coordinates-rsvg-panic-3.emf"))},
      // Records that run out two bytes before any EMR_EOF: libemf2svg's first pass read on past the bytes.
      {"emf-records-run-out-before-eof.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-records-run-out-before-eof.emf"))},
      // A font of 1.7e9 pixels: FreeType fails inside pango and librsvg's assertion on the extents aborted.
      {"emf-huge-font-rsvg-panic.emf", mp::KindEnhanced,
       ReadFile(testsupport::DataPath("regress/emf-huge-font-rsvg-panic.emf"))},
      {"an enhanced metafile sent as a Windows one", mp::KindWindows, ReadFile(Fixture("shapes.emf"))},
      {"an unknown kind", 3, ReadFile(Fixture("shapes.emf"))},
      {"a header without a frame or bounds", mp::KindEnhanced, Emf({0, 0, -1, -1}, {0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const Drawn drawn = Render(c.kind, c.bytes, 16, 16);
    EXPECT_FALSE(drawn.ok);
    EXPECT_EQ(drawn.calls, 0);
  }
}

// A 100 x 80 enhanced metafile that selects a font of the face given and writes the text given at (10,40).
Bytes TextEmf(const std::u16string& face, const std::u16string& text) {
  Bytes b;
  const auto add = [&b](std::initializer_list<std::int64_t> values, int size) {
    for (const std::int64_t v : values) Put(b, b.size(), static_cast<std::uint64_t>(v), size);
  };
  // EMR_HEADER: bounds, frame (0.01 mm), " EMF", version, file size (below), records, handles; device 1024 x 768
  // pixels, 271 x 203 mm.
  add({1, 88, 0, 0, 99, 79, 0, 0, 2645, 2116, 0x464D4520, 0x10000, 0, 5}, 4);
  add({2, 0}, 2);
  add({0, 0, 0, 1024, 768, 271, 203}, 4);
  // EMR_EXTCREATEFONTINDIRECTW: handle 1, LOGFONTW of height -20, weight 400, the face in 32 units.
  add({82, 104, 1, -20, 0, 0, 0, 400, 0, 0}, 4);
  for (std::size_t i = 0; i < 32; ++i) add({i < face.size() ? face[i] : 0}, 2);
  add({37, 12, 1}, 4);  // EMR_SELECTOBJECT 1
  // EMR_EXTTEXTOUTW: bounds, graphics mode 1, scales 1.0f, reference (10,40), the characters at +76, no options,
  // no rectangle, no advances.
  const std::size_t units = (text.size() + 1) / 2 * 2;
  add({84, std::int64_t(76 + 2 * units), 0, 0, 100, 80, 1, 0x3F800000, 0x3F800000, 10, 40, std::int64_t(text.size()),
       76, 0, 0, 0, 0, 0, 0},
      4);
  for (std::size_t i = 0; i < units; ++i) add({i < text.size() ? text[i] : 0}, 2);
  add({14, 20, 0, 16, 20}, 4);  // EMR_EOF
  Put(b, 48, b.size(), 4);
  return b;
}

// The share of the picture's pixels that are drawn (alpha above half).
double Covered(const Drawn& drawn) {
  std::size_t covered = 0;
  for (std::size_t i = 3; i < drawn.rgba.size(); i += 4) covered += drawn.rgba[i] > 127;
  return drawn.rgba.empty() ? 0 : double(covered) * 4 / double(drawn.rgba.size());
}

// libemf2svg writes text and font names into the SVG as they are: a text holding "]]>" or a face name holding a
// quote would end its CDATA section or attribute and go on as SVG of the metafile's own. They stay text.
TEST(RenderMetafile, TextAndFontNamesCannotWriteSvg) {
  struct Case {
    const char* what;
    std::u16string face, text;
  };
  const Case cases[] = {
      {"plain text", u"Sans", u"Ab"},
      {"text that closes its CDATA section", u"Sans",
       u"]]></text><rect x=\"0\" y=\"0\" width=\"100\" height=\"80\" fill=\"black\"/><text><![CDATA["},
      {"a face name that closes its attribute", u"Sans\" stroke=\"#000\" stroke-width=\"99", u"Ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Render(mp::KindEnhanced, TextEmf(c.face, c.text), 100, 80);
    if (!drawn.ok) continue;  // refusing the metafile is sound too
    EXPECT_LT(Covered(drawn), 0.5);
  }
}

}  // namespace
