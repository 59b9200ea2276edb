#pragma once
// The drawing of one metafile, apart from the pipes of korvana-metafile-render: the program calls it for its one
// request, the fuzz target calls it in-process.
//
// Enhanced metafiles: libemf2svg turns the records into SVG, librsvg rasterizes that with cairo. The SVG's user
// space is the reference device's pixels shifted by the header's bounds (its size is the bounds' extent); a cairo
// transform maps the header's frame, converted to those pixels through the device size in pixels and millimetres,
// onto the requested picture.
// Windows metafiles: ImageMagick's WMF reader at a density that makes the placeable header's bounds the requested
// size, resized exactly to it if rounding left it a pixel off.

#include <cstdint>
#include <functional>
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

// Draws the request and hands all of its rows to `rows`, in bands: the first band comes only once the metafile has
// been drawn, and no second copy of the whole picture is made (the program runs under an address-space limit).
// False if the metafile could not be drawn or `rows` refused a band; some rows may have been handed out by then.
bool RenderMetafile(TRenderRequest& request, const TRenderRows& rows);

// Draws a small built-in metafile of the kind (text in a named font, a bitmap, shapes; any other kind: one of each)
// and throws the picture away: what the libraries load from the file system on first use (fontconfig's
// configuration and caches, a font, ImageMagick's configuration and coders, gdk-pixbuf's loaders) is loaded here,
// before the renderer locks itself down (Sandbox.h).
void WarmUpRenderer(std::uint32_t kind);
