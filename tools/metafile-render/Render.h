// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The drawing of one metafile, apart from the pipes of the renderer programs. Each kind has a program of its own,
// so that no executable joins libraries whose licences cannot be combined:
//   korvana-emf-render (RenderEmf.cpp): enhanced metafiles, through libemf2svg (GPL-2.0-only), librsvg and cairo;
//   korvana-wmf-render (RenderWmf.cpp): Windows metafiles, through ImageMagick (its own Apache-2.0-style licence).
// The programs are RendererMain over one TRendererKind; the tests and the fuzz target draw both kinds in-process
// (RenderBoth.cpp), which is never shipped.
//
// Enhanced metafiles: libemf2svg turns the records into SVG, librsvg rasterizes that with cairo. The SVG's user
// space is the reference device's pixels shifted by the header's bounds (its size is the bounds' extent); a cairo
// transform maps the header's frame, converted to those pixels through the device size in pixels and millimetres,
// onto the requested picture.
// Windows metafiles: ImageMagick's WMF reader at a density that makes the placeable header's bounds the requested
// size, resized exactly to it if rounding left it a pixel off.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TRenderRequest {
  // metafileprotocol::KindEnhanced or KindWindows; any other kind is not drawn.
  std::uint32_t Kind = 0;
  // The metafile; a Windows metafile begins with its 22-byte placeable header. libemf2svg takes it as mutable.
  std::vector<std::uint8_t> Bytes;
  // The picture asked for, in pixels; the caller keeps it within metafileprotocol::SizeAllowed.
  int Width = 0;
  int Height = 0;
};

// Takes the next `rows` rows of the picture, top to bottom: rows * Width pixels of red, green, blue, alpha bytes
// (straight alpha), valid during the call only. Returning false abandons the drawing.
using TRenderRows = std::function<bool(const std::uint8_t* rgba, int rows)>;

// One kind of metafile and the libraries that draw it.
struct TRendererKind {
  // metafileprotocol::KindEnhanced or KindWindows: the only kind this renderer draws.
  std::uint32_t Kind = 0;
  // Draws a request of that kind and hands all of its rows to `rows`, in bands: the first band comes only once the
  // metafile has been drawn, and no second copy of the whole picture is made (the program runs under an
  // address-space limit). False if the metafile could not be drawn or `rows` refused a band; some rows may have
  // been handed out by then.
  bool (*Render)(TRenderRequest& request, const TRenderRows& rows) = nullptr;
  // Draws a small built-in metafile (text in a named font, a bitmap, shapes) and throws the picture away: what the
  // libraries load from the file system on first use (fontconfig's configuration and caches, a font, ImageMagick's
  // configuration and coders, gdk-pixbuf's loaders) is loaded here, before the renderer locks itself down
  // (Sandbox.h).
  void (*WarmUp)() = nullptr;
  // The libraries it draws with, their versions where they tell and their licences, e.g.
  // "librsvg 2.54.7 (LGPL-2.1-or-later), cairo 1.16.0 (LGPL-2.1-only OR MPL-1.1), libemf2svg (GPL-2.0-only)".
  std::string (*Libraries)() = nullptr;
};

extern const TRendererKind EnhancedRenderer;
extern const TRendererKind WindowsRenderer;

// A renderer program's whole run over standard input and output (the protocol of platform/MetafileProtocol.h);
// the exit status.
int RendererMain(const TRendererKind& renderer);

// Both kinds in one process, for the tests and the fuzz target: the renderer of request.Kind (false for any other
// kind), and the warm-up of one kind (any other kind: both).
bool RenderMetafile(TRenderRequest& request, const TRenderRows& rows);
void WarmUpRenderer(std::uint32_t kind);
