// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TMetafile: an enhanced (EMF) or Windows (WMF) metafile. It keeps the file's bytes, knows its size from the
// header, and draws through a renderer program run in a child process (korvana-emf-render or korvana-wmf-render),
// so that the third-party parsers behind it never run inside this program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphic.h"
#include "platform/MetafileRendering.h"

class TBitmap;

inline constexpr const char* SInvalidMetafile = "Metafile is not valid";
inline constexpr const char* SMetafileNotRendered = "Metafile could not be rendered";

struct TMetafileHeader {
  bool Enhanced = true;
  // The picture's size in pixels at 96 dots per inch, rounded to nearest.
  int Width = 0;
  int Height = 0;
  // Bytes of the metafile proper (an EMF header's total size; a WMF up to the end of its EOF record); the file may
  // carry more after them, which is ignored.
  std::size_t Size = 0;
  // A Windows metafile without placeable header: the one the renderer gets, built from the window extent.
  bool Placeable = true;
  std::int16_t WindowLeft = 0, WindowTop = 0, WindowRight = 0, WindowBottom = 0;
};

// Reads the header of an EMF or WMF held in data. A file that is neither, or whose header contradicts its length,
// raises EInvalidGraphic "Metafile is not valid".
//
// EMF: the picture's size is the frame rectangle (0.01 mm, at offset 24) times 96 / 2540; a frame without extent
// falls back to the bounds rectangle (device pixels, inclusive, at offset 8).
// WMF with placeable header (key 0x9AC6CDD7): bounds times 96 / units per inch. Without one, the first
// SETWINDOWEXT record gives the size, one logical unit taken as one pixel (such files carry no physical size; a
// file without that record is refused), with the window origin of a SETWINDOWORG record before it. A WMF's
// records must end in an EOF record inside the data (which finds truncated files).
TMetafileHeader ReadMetafileHeader(const std::uint8_t* data, std::size_t size);

// Checks the renderer's reply to a request for width x height pixels and returns the pixels inside it; a reply of
// any other shape raises EInvalidGraphic "Metafile could not be rendered".
const std::uint8_t* ParseMetafileReply(const std::vector<std::uint8_t>& reply, int width, int height);

// Asks a renderer program how it is boxed in (under limits): its status text, lines ending in '\n',
// the first naming the active protections (e.g. "no_new_privs, Landlock ABI 7 (files read-only, no TCP, scoped),
// seccomp"), then "Libraries: " and the libraries it draws with, then what it observed inside the box
// ("NoNewPrivs:\t1", "Seccomp:\t2", the Landlock probe). Empty when there is no renderer or it gave no valid
// answer.
std::string MetafileSandboxStatus(const std::string& renderer, const TChildLimits& limits = {});

class TMetafile : public TGraphic {
 public:
  TMetafile() = default;
  std::string ClassName() const override { return "TMetafile"; }

  // The size the metafile is drawn at by Draw(x, y): the header's 96-dpi size until set otherwise.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override { return data_.empty(); }
  bool Enhanced() const { return header_.Enhanced; }

  // Renders the metafile at rect's size (with MetafileRendering()) and composites it over the canvas' pixels: what
  // the metafile leaves untouched keeps the canvas' colour, what it paints takes the painted colour (blended by
  // coverage at anti-aliased edges). A rectangle given right-to-left or bottom-to-top mirrors the picture. A render
  // that fails, or one above 2^26 pixels, raises EInvalidGraphic "Metafile could not be rendered".
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // Keeps the bytes of an EMF or WMF (EInvalidGraphic "Metafile is not valid" for anything else, "Picture is too
  // large (...)" for a header size beyond the picture limits; the metafile is unchanged then). Nothing is rendered
  // on load.
  void LoadFromStream(TStream& stream) override;
  // Writes the bytes as loaded.
  void SaveToStream(TStream& stream) override;

  void Assign(const TGraphic& source) override;
  // Into a TBitmap: a 24-bit bitmap of the metafile's size, filled with TransparentGround (white unless set
  // otherwise), with the metafile drawn over it; a size beyond
  // the picture limits raises "Picture is too large (...)" first.
  bool AssignTo(TGraphic& dest) const override;

  // The pixels of a render at width x height (RGBA, rows top to bottom, valid until the next render of another
  // size), through the renderer; the last render is
  // remembered, failed or not, so that drawing the same picture again (over white, then over black) runs the
  // renderer once.
  const std::uint8_t* Render(int width, int height) const;

 private:
  void DrawOnto(TBitmap& bitmap, const TRect& rect) const;

  std::vector<std::uint8_t> data_;
  TMetafileHeader header_;
  int width_ = 0;
  int height_ = 0;

  struct TRendered {
    int Width = 0;
    int Height = 0;
    bool Failed = false;
    std::vector<std::uint8_t> Reply;  // the renderer's whole reply; the pixels follow its header
  };
  mutable TRendered rendered_;
};
