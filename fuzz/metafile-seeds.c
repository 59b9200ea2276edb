// SPDX-License-Identifier: GPL-2.0-or-later
/* Writes seed metafiles for fuzz_metafile_render through libUEMF: one enhanced and one Windows metafile each using
 * many kinds of records (pens, brushes, curves, paths, transforms, clipping, text, bitmaps), so that the fuzzer
 * starts from every part of the parsers rather than from rectangles only (text.wmf adds text to the Windows one,
 * which ImageMagick may refuse to draw without its fonts). Each file is written twice under OUT_DIR:
 * as the metafile itself, and as a fuzz input (kind byte, width and height bytes, then the metafile).
 *
 * Build and run: cc -I/usr/include fuzz/metafile-seeds.c -luemf -lm -o /tmp/metafile-seeds && /tmp/metafile-seeds DIR
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uemf.h>
#include <uemf_utf.h>
#include <uwmf.h>

// Never returns: it ends the program with exit code 1, so callers need no cleanup path after a
// failed call, and a file that was already started stays behind as it is.
static void Fail(const char *what) {
  fprintf(stderr, "metafile-seeds: %s failed\n", what);
  exit(1);
}

// Takes the record straight from its constructor, so a constructor that failed (NULL) is caught
// here rather than at each call. The final 1 makes emf_append free the record once it is copied
// into the track; callers must not free or reuse it.
static void Emf(char *rec, EMFTRACK *et) {
  if (!rec || emf_append((PU_ENHMETARECORD)rec, et, 1)) Fail("emf_append");
}

// The Windows counterpart of Emf, with the same ownership: the record is freed by the append.
static void Wmf(char *rec, WMFTRACK *wt) {
  if (!rec || wmf_append((U_METARECORD *)rec, wt, 1)) Fail("wmf_append");
}

/* 2 x 2 pixels, 24-bit, rows padded to 4 bytes. */
static char kPixels[16] = {0,         0, (char)255, 0,         (char)255, 0,         0, 0,
                           (char)255, 0, 0,         (char)255, (char)255, (char)255, 0, 0};

// Records are played in the order they are appended: the header comes first, each object is
// created and selected before the shapes that use it, and the end record closes the list.
static void WriteEmf(const char *path) {
  EMFTRACK *et = NULL;
  EMFHANDLES *eht = NULL;
  if (emf_start(path, 65536, 4096, &et) || emf_htable_create(32, 32, &eht)) Fail("emf_start");
  // Bounds are inclusive, so 0..99 by 0..79 is a picture of 100 x 80 pixels.
  const U_RECTL all = rectl_set(point32_set(0, 0), point32_set(99, 79));
  // The frame is in hundredths of a millimetre: 100 pixels at 96 dpi are 100 / 96 * 25.4 = 26.46
  // mm, hence 2646, and 80 pixels give 2117. The device size, 1024 pixels over 271 mm, states the
  // same 96 dpi.
  Emf(U_EMRHEADER_set(all, rectl_set(point32_set(0, 0), point32_set(2646, 2117)), NULL, 0, NULL, sizel_set(1024, 768),
                      sizel_set(271, 203), 0),
      et);
  Emf(U_EMRSETBKMODE_set(U_TRANSPARENT), et);
  uint32_t pen = 0, brush = 0, font = 0;
  Emf(createpen_set(&pen, eht, logpen_set(U_PS_DASH, point_set(2, 2), colorref3_set(0, 128, 0))), et);
  Emf(selectobject_set(pen, eht), et);
  Emf(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_HATCHED, colorref3_set(200, 0, 200), U_HS_DIAGCROSS)), et);
  Emf(selectobject_set(brush, eht), et);
  Emf(U_EMRELLIPSE_set(rectl_set(point32_set(5, 5), point32_set(40, 30))), et);
  Emf(U_EMRROUNDRECT_set(rectl_set(point32_set(45, 5), point32_set(90, 30)), sizel_set(8, 8)), et);
  Emf(U_EMRARC_set(rectl_set(point32_set(5, 35), point32_set(30, 60)), point32_set(30, 35), point32_set(5, 60)), et);
  Emf(U_EMRPIE_set(rectl_set(point32_set(35, 35), point32_set(60, 60)), point32_set(60, 48), point32_set(48, 35)), et);
  U_POINT16 points[4] = {{60, 40}, {95, 45}, {80, 70}, {65, 60}};
  Emf(U_EMRPOLYGON16_set(all, 4, points), et);
  Emf(U_EMRPOLYLINE16_set(all, 4, points), et);
  // A Bezier record needs a start point plus three points for each curve, so these four make
  // exactly one curve.
  Emf(U_EMRPOLYBEZIER16_set(all, 4, points), et);
  // Saves the state so that the clip and the transform below end with the path. Left in force,
  // they would move the bitmap's corner (80, 60) to (63, 72), right of the clip's edge at 50, and
  // it would not show.
  Emf(U_EMRSAVEDC_set(), et);
  Emf(U_EMRINTERSECTCLIPRECT_set(rectl_set(point32_set(0, 60), point32_set(50, 79))), et);
  Emf(U_EMRSETWORLDTRANSFORM_set(xform_set(0.9f, 0.2f, -0.2f, 0.9f, 3.0f, 2.0f)), et);
  // Up to the end record, the move and the two lines are only collected. The stroke-and-fill
  // record then closes the triangle and draws it with the selected pen and brush.
  Emf(U_EMRBEGINPATH_set(), et);
  Emf(U_EMRMOVETOEX_set(point32_set(5, 65)), et);
  Emf(U_EMRLINETO_set(point32_set(45, 78)), et);
  Emf(U_EMRLINETO_set(point32_set(10, 78)), et);
  Emf(U_EMRENDPATH_set(), et);
  Emf(U_EMRSTROKEANDFILLPATH_set(all), et);
  // -1 means the most recently saved state.
  Emf(U_EMRRESTOREDC_set(-1), et);
  U_LOGFONT lf = logfont_set(-12, 0, 0, 0, U_FW_BOLD, 1, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                             U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, NULL);
  Emf(extcreatefontindirectw_set(&font, eht, (char *)&lf, NULL), et);
  Emf(selectobject_set(font, eht), et);
  Emf(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 160)), et);
  size_t length = 0;
  uint16_t *text = U_Utf8ToUtf16le("Ab<&>", 0, &length);
  // One advance is read per character, so the array must be at least as long as the text: 5 of the
  // 8 are used.
  uint32_t advances[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  char *emrtext = emrtext_set(point32_set(50, 65), (U_NUM_STR)length, 2, text, U_ETO_NONE, U_RCL_DEF, advances);
  Emf(U_EMREXTTEXTOUTW_set(all, U_GM_COMPATIBLE, 1.0f, 1.0f, (PU_EMRTEXT)emrtext), et);
  free(emrtext);
  free(text);
  // The image size of 16 is two rows of 2 * 3 = 6 bytes, each padded to 8.
  PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 2835, 2835, 0, 0), NULL);
  Emf(U_EMRSTRETCHDIBITS_set(all, point32_set(80, 60), point32_set(16, 16), point32_set(0, 0), point32_set(2, 2),
                             U_DIB_RGB_COLORS, U_SRCCOPY, bmi, sizeof kPixels, kPixels),
      et);
  free(bmi);
  Emf(U_EMREOF_set(0, NULL, et), et);
  // Completes the header from the track and the handle table and writes the file, so both must
  // still exist here and are freed only afterwards.
  if (emf_finish(et, eht)) Fail("emf_finish");
  emf_free(&et);
  emf_htable_free(&eht);
}

static U_RECT16 Rect16(int l, int t, int r, int b) {
  return U_RECT16_set(point16_set((int16_t)l, (int16_t)t), point16_set((int16_t)r, (int16_t)b));
}

static void WriteWmf(const char *path, int withText) {
  WMFTRACK *wt = NULL;
  WMFHANDLES *wht = NULL;
  if (wmf_start(path, 65536, 4096, &wt) || wmf_htable_create(32, 32, &wht)) Fail("wmf_start");
  // The placeable header takes the size in inches: 100 and 80 pixels at 96 per inch.
  U_PAIRF *size = U_PAIRF_set(100.0f / 96.0f, 80.0f / 96.0f);
  char *header = U_WMRHEADER_set(size, 96);
  free(size);
  if (!header || wmf_header_append((U_METARECORD *)header, wt, 1)) Fail("wmf_header_append");
  // The mapping mode must come before the window extent, which fixed-scale modes ignore. With it,
  // 100 x 80 logical units span the whole picture.
  Wmf(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC), wt);
  Wmf(U_WMRSETWINDOWORG_set(point16_set(0, 0)), wt);
  Wmf(U_WMRSETWINDOWEXT_set(point16_set(100, 80)), wt);
  Wmf(U_WMRSETBKMODE_set(U_TRANSPARENT), wt);
  uint32_t pen = 0, brush = 0, font = 0;
  Wmf(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_DOT, 2, colorref3_set(0, 128, 0))), wt);
  Wmf(wselectobject_set(pen, wht), wt);
  Wmf(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_HATCHED, colorref3_set(200, 0, 200), U_HS_CROSS)), wt);
  Wmf(wselectobject_set(brush, wht), wt);
  Wmf(U_WMRRECTANGLE_set(Rect16(0, 0, 100, 80)), wt);
  Wmf(U_WMRELLIPSE_set(Rect16(5, 5, 40, 30)), wt);
  Wmf(U_WMRROUNDRECT_set(8, 8, Rect16(45, 5, 90, 30)), wt);
  Wmf(U_WMRARC_set(point16_set(30, 35), point16_set(5, 60), Rect16(5, 35, 30, 60)), wt);
  Wmf(U_WMRPIE_set(point16_set(60, 48), point16_set(48, 35), Rect16(35, 35, 60, 60)), wt);
  U_POINT16 points[4] = {{60, 40}, {95, 45}, {80, 70}, {65, 60}};
  Wmf(U_WMRPOLYGON_set(4, points), wt);
  Wmf(U_WMRPOLYLINE_set(4, points), wt);
  Wmf(U_WMRSAVEDC_set(), wt);
  Wmf(U_WMRSETPIXEL_set(colorref3_set(255, 0, 0), point16_set(2, 2)), wt);
  Wmf(U_WMRRESTOREDC_set(-1), wt);
  U_FONT *uf = U_FONT_set(-12, 0, 0, 0, U_FW_BOLD, 1, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                          U_DEFAULT_QUALITY, U_DEFAULT_PITCH, "Sans");
  Wmf(wcreatefontindirect_set(&font, wht, uf), wt);
  free(uf);
  Wmf(wselectobject_set(font, wht), wt);
  Wmf(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 0, 160)), wt);
  // Only the text record is optional; the font and text colour records are written either way.
  if (withText) Wmf(U_WMRTEXTOUT_set(point16_set(50, 65), "Ab<&>"), wt);
  PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 2835, 2835, 0, 0), NULL);
  Wmf(U_WMRSTRETCHDIB_set(point16_set(80, 60), point16_set(16, 16), point16_set(0, 0), point16_set(2, 2),
                          U_DIB_RGB_COLORS, U_SRCCOPY, bmi, sizeof kPixels, kPixels),
      wt);
  free(bmi);
  Wmf(U_WMREOF_set(), wt);
  if (wmf_finish(wt)) Fail("wmf_finish");
  wmf_free(&wt);
  wmf_htable_free(&wht);
}

/* OUT_DIR/NAME again with the fuzz target's three leading bytes: kind (0 enhanced, 1 Windows), 95 and 79, i.e. a
 * picture of 96 x 80. */
static void WriteInput(const char *dir, const char *name, int kind) {
  char in[4096], out[4096];
  snprintf(in, sizeof in, "%s/%s", dir, name);
  snprintf(out, sizeof out, "%s/input-%s", dir, name);
  // Binary mode on both sides keeps the metafile's bytes unchanged.
  FILE *f = fopen(in, "rb"), *g = fopen(out, "wb");
  if (!f || !g) Fail("fopen");
  fputc(kind, g);
  // The target computes 1 + byte % 128, so 95 becomes 96 and 79 becomes 80.
  fputc(95, g);
  fputc(79, g);
  // An int, so that a 0xFF byte in the metafile is not mistaken for EOF.
  int c;
  while ((c = fgetc(f)) != EOF) fputc(c, g);
  fclose(f);
  // Buffered bytes may reach the disk only on closing, so a failed write can first show here.
  if (fclose(g)) Fail("fclose");
}

// OUT_DIR must already exist, as nothing here creates it. The metafiles are written first because
// WriteInput reads them back from disk.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: metafile-seeds OUT_DIR\n");
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/records.emf", argv[1]);
  WriteEmf(path);
  snprintf(path, sizeof path, "%s/records.wmf", argv[1]);
  WriteWmf(path, 0);
  snprintf(path, sizeof path, "%s/text.wmf", argv[1]);
  WriteWmf(path, 1);
  // The last argument must match the file's format, since it becomes the kind byte that chooses
  // the parser.
  WriteInput(argv[1], "records.emf", 0);
  WriteInput(argv[1], "records.wmf", 1);
  WriteInput(argv[1], "text.wmf", 1);
  return 0;
}
