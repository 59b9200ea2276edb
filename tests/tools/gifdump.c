// SPDX-License-Identifier: GPL-2.0-or-later
/* gifdump: reads GIF files with giflib (DGifSlurp) and prints what a decoder must agree on, so the tests can
 * compare our reader and writer with a peer.
 *
 * Usage: gifdump OUTPUT FILE...
 * OUTPUT receives, per input file, text lines:
 *   file <path>
 *   error <giflib message>                      when giflib refuses the file (nothing else follows for it)
 *   screen <width> <height> <images>
 *   image <left> <top> <width> <height> <interlace 0|1>
 *   colors <count> <rrggbb>...                  the table the image uses: local, else global; count 0 when none
 *   pixels <hex, two digits per index>          width x height indices, rows top to bottom (giflib de-interlaces)
 *   end
 * The exit status is 0 when OUTPUT could be written, whatever giflib said about the inputs. */
#include <gif_lib.h>
#include <stdio.h>

static void DumpColors(FILE* out, const ColorMapObject* map) {
  int i;
  if (!map) {
    fputs("colors 0\n", out);
    return;
  }
  fprintf(out, "colors %d", map->ColorCount);
  for (i = 0; i < map->ColorCount; ++i)
    fprintf(out, " %02x%02x%02x", map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  fputc('\n', out);
}

static void DumpFile(FILE* out, const char* path) {
  static const char kHex[] = "0123456789abcdef";
  int error = 0, i;
  long p, count;
  GifFileType* gif = DGifOpenFileName(path, &error);
  fprintf(out, "file %s\n", path);
  if (!gif) {
    fprintf(out, "error %s\nend\n", GifErrorString(error));
    return;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    fprintf(out, "error %s\nend\n", GifErrorString(gif->Error));
    DGifCloseFile(gif, &error);
    return;
  }
  fprintf(out, "screen %d %d %d\n", gif->SWidth, gif->SHeight, gif->ImageCount);
  for (i = 0; i < gif->ImageCount; ++i) {
    const SavedImage* image = &gif->SavedImages[i];
    const GifImageDesc* d = &image->ImageDesc;
    fprintf(out, "image %d %d %d %d %d\n", d->Left, d->Top, d->Width, d->Height, d->Interlace ? 1 : 0);
    DumpColors(out, d->ColorMap ? d->ColorMap : gif->SColorMap);
    fputs("pixels ", out);
    count = (long)d->Width * d->Height;
    for (p = 0; p < count; ++p) {
      fputc(kHex[image->RasterBits[p] >> 4], out);
      fputc(kHex[image->RasterBits[p] & 15], out);
    }
    fputc('\n', out);
  }
  fputs("end\n", out);
  DGifCloseFile(gif, &error);
}

int main(int argc, char** argv) {
  FILE* out;
  int i;
  if (argc < 2) {
    fputs("usage: gifdump OUTPUT FILE...\n", stderr);
    return 2;
  }
  out = fopen(argv[1], "w");
  if (!out) return 1;
  for (i = 2; i < argc; ++i) DumpFile(out, argv[i]);
  return fclose(out) == 0 ? 0 : 1;
}
