// SPDX-License-Identifier: GPL-2.0-or-later
/* Writes the small metafiles the metafile tests read, through libUEMF (an independent writer, so a fault shared by
 * our header parsing and a writer of ours cannot hide).
 *
 * Usage: korvana-metafile-fixtures OUTPUT_DIRECTORY
 *
 * Every picture is 100 x 80 pixels at 96 dots per inch on a transparent background (nothing paints the rest):
 *   shapes.emf            a red (255,0,0) rectangle over pixels (20,10)-(60,50) and a blue (0,0,255) one over
 *                         (70,55)-(95,75), both without an outline. Header: bounds (0,0)-(99,79) device pixels,
 *                         frame (0,0)-(2646,2117) in 0.01 mm (100 x 80 pixels at 96 dpi), device 1024 x 768 pixels
 *                         = 271 x 203 mm, so one logical unit is one pixel.
 *   shapes.wmf            the same two rectangles in a placeable metafile at 1440 units per inch: bounds 0..1500 x
 *                         0..1200 units, window extent 1500 x 1200, red at (300,150)-(900,750), blue at
 *                         (1050,825)-(1425,1125). An invisible rectangle (null pen, null brush) spans the whole
 *                         window first: WMF renderers size the picture by what is drawn, and without it they would
 *                         stretch the two shapes over the whole picture.
 *   windowext.wmf         no placeable header; window extent 100 x 80 units and the same shapes in pixel units
 *                         (size taken from the window extent, one unit a pixel).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uemf.h>
#include <uwmf.h>

static void Fail(const char *what) {
  fprintf(stderr, "korvana-metafile-fixtures: %s failed\n", what);
  exit(1);
}

static char *PathIn(const char *dir, const char *name) {
  size_t n = strlen(dir) + strlen(name) + 2;
  char *path = malloc(n);
  if (!path) Fail("malloc");
  snprintf(path, n, "%s/%s", dir, name);
  return path;
}

static void EmfAppend(char *rec, EMFTRACK *et) {
  if (!rec || emf_append((PU_ENHMETARECORD)rec, et, 1)) Fail("emf_append");
}

static void EmfFilledRect(EMFTRACK *et, EMFHANDLES *eht, U_COLORREF colour, int l, int t, int r, int b) {
  uint32_t brush = 0;
  EmfAppend(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colour, 0)), et);
  EmfAppend(selectobject_set(brush, eht), et);
  EmfAppend(U_EMRRECTANGLE_set(rectl_set(point32_set(l, t), point32_set(r, b))), et);
  EmfAppend(selectobject_set(U_NULL_BRUSH, eht), et);
  EmfAppend(deleteobject_set(&brush, eht), et);
}

static void WriteEmf(const char *path) {
  EMFTRACK *et = NULL;
  EMFHANDLES *eht = NULL;
  if (emf_start(path, 4096, 4096, &et)) Fail("emf_start");
  if (emf_htable_create(16, 16, &eht)) Fail("emf_htable_create");
  EmfAppend(U_EMRHEADER_set(rectl_set(point32_set(0, 0), point32_set(99, 79)),
                            rectl_set(point32_set(0, 0), point32_set(2646, 2117)), NULL, 0, NULL, sizel_set(1024, 768),
                            sizel_set(271, 203), 0),
            et);
  EmfAppend(U_EMRSETBKMODE_set(U_TRANSPARENT), et);
  EmfAppend(selectobject_set(U_NULL_PEN, eht), et);
  EmfFilledRect(et, eht, colorref3_set(255, 0, 0), 20, 10, 60, 50);
  EmfFilledRect(et, eht, colorref3_set(0, 0, 255), 70, 55, 95, 75);
  EmfAppend(U_EMREOF_set(0, NULL, et), et);
  if (emf_finish(et, eht)) Fail("emf_finish");
  emf_free(&et);
  emf_htable_free(&eht);
}

static void WmfAppend(char *rec, WMFTRACK *wt) {
  if (!rec || wmf_append((U_METARECORD *)rec, wt, 1)) Fail("wmf_append");
}

static U_RECT16 Rect16(int l, int t, int r, int b) {
  return U_RECT16_set(point16_set((int16_t)l, (int16_t)t), point16_set((int16_t)r, (int16_t)b));
}

static void WmfFilledRect(WMFTRACK *wt, WMFHANDLES *wht, U_COLORREF colour, U_RECT16 rect) {
  uint32_t brush = 0;
  WmfAppend(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, colour, 0)), wt);
  WmfAppend(wselectobject_set(brush, wht), wt);
  WmfAppend(U_WMRRECTANGLE_set(rect), wt);
  WmfAppend(wdeleteobject_set(&brush, wht), wt);
}

/* scale: units per pixel; placeable: write the 22-byte placeable header (at 96 * scale units per inch). */
static void WriteWmf(const char *path, int scale, int placeable) {
  WMFTRACK *wt = NULL;
  WMFHANDLES *wht = NULL;
  if (wmf_start(path, 4096, 4096, &wt)) Fail("wmf_start");
  if (wmf_htable_create(16, 16, &wht)) Fail("wmf_htable_create");
  U_PAIRF *size = placeable ? U_PAIRF_set(100.0f / 96.0f, 80.0f / 96.0f) : NULL;
  char *header = U_WMRHEADER_set(size, (unsigned)(96 * scale));
  free(size);
  if (!header || wmf_header_append((U_METARECORD *)header, wt, 1)) Fail("wmf_header_append");
  WmfAppend(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC), wt);
  WmfAppend(U_WMRSETWINDOWORG_set(point16_set(0, 0)), wt);
  WmfAppend(U_WMRSETWINDOWEXT_set(point16_set((int16_t)(100 * scale), (int16_t)(80 * scale))), wt);
  WmfAppend(U_WMRSETBKMODE_set(U_TRANSPARENT), wt);

  uint32_t pen = 0, noBrush = 0;
  WmfAppend(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))), wt);
  WmfAppend(wselectobject_set(pen, wht), wt);
  WmfAppend(wcreatebrushindirect_set(&noBrush, wht, U_WLOGBRUSH_set(U_BS_NULL, colorref3_set(0, 0, 0), 0)), wt);
  WmfAppend(wselectobject_set(noBrush, wht), wt);
  WmfAppend(U_WMRRECTANGLE_set(Rect16(0, 0, 100 * scale, 80 * scale)), wt);

  WmfFilledRect(wt, wht, colorref3_set(255, 0, 0), Rect16(20 * scale, 10 * scale, 60 * scale, 50 * scale));
  WmfAppend(wselectobject_set(noBrush, wht), wt);
  WmfFilledRect(wt, wht, colorref3_set(0, 0, 255), Rect16(70 * scale, 55 * scale, 95 * scale, 75 * scale));
  WmfAppend(U_WMREOF_set(), wt);
  if (wmf_finish(wt)) Fail("wmf_finish");
  wmf_free(&wt);
  wmf_htable_free(&wht);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: korvana-metafile-fixtures OUTPUT_DIRECTORY\n");
    return 2;
  }
  char *emf = PathIn(argv[1], "shapes.emf");
  char *wmf = PathIn(argv[1], "shapes.wmf");
  char *ext = PathIn(argv[1], "windowext.wmf");
  WriteEmf(emf);
  WriteWmf(wmf, 15, 1);
  WriteWmf(ext, 1, 0);
  free(emf);
  free(wmf);
  free(ext);
  return 0;
}
