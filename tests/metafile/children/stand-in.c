// SPDX-License-Identifier: GPL-2.0-or-later
/* Stand-ins for the metafile renderers that misbehave in one way each, chosen at build time by STAND_IN:
 *   crash       aborts at once
 *   hang        sleeps forever without reading
 *   hog         allocates memory (1 MiB blocks, one byte of each written) until malloc fails at the address-space
 *               limit, then exits 3
 *   short       a correct reply header, then half the pixels
 *   wrongsize   a complete reply for one column more than asked
 *   wrongcount  the right sizes with a byte count one too large (the pixels as asked)
 *   long        a correct reply followed by one byte too many
 *   badmagic    a correct reply under another magic
 *   failing     a correct reply, then exit status 1
 *   green       a correct reply of opaque green pixels, after reading the whole request
 *   noread      a correct reply of opaque green pixels after reading only the request's header
 * The request and reply layouts are those of platform/MetafileProtocol.h.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CRASH 1
#define HANG 2
#define HOG 3
#define SHORT 4
#define WRONGSIZE 5
#define WRONGCOUNT 6
#define LONG 7
#define BADMAGIC 8
#define FAILING 9
#define GREEN 10
#define NOREAD 11

static int ReadAll(uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t r = read(0, p, n);
    if (r <= 0) return 0;
    p += r;
    n -= (size_t)r;
  }
  return 1;
}

static void WriteAll(const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) exit(4);
    p += w;
    n -= (size_t)w;
  }
}

static uint32_t U32(const uint8_t *p) {
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void Put(uint8_t *p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

int main(void) {
  if (STAND_IN == CRASH) abort();
  if (STAND_IN == HANG)
    for (;;) pause();
  if (STAND_IN == HOG) {
    for (;;) {
      char *block = malloc(1 << 20);
      if (!block) return 3;
      block[0] = 1;
    }
  }

  uint8_t request[24];
  if (!ReadAll(request, sizeof request)) return 2;
  uint32_t width = U32(request + 8), height = U32(request + 12);
  if (STAND_IN != NOREAD) {
    uint64_t left = U32(request + 16) | (uint64_t)U32(request + 20) << 32;
    uint8_t sink[4096];
    while (left > 0) {
      size_t n = left < sizeof sink ? (size_t)left : sizeof sink;
      if (!ReadAll(sink, n)) return 2;
      left -= n;
    }
  } else {
    close(0);
  }

  uint32_t replyWidth = STAND_IN == WRONGSIZE ? width + 1 : width;
  uint64_t bytes = (uint64_t)replyWidth * height * 4;
  uint8_t header[20];
  memcpy(header, STAND_IN == BADMAGIC ? "KMFX" : "KMFR", 4);
  Put(header + 4, replyWidth, 4);
  Put(header + 8, height, 4);
  Put(header + 12, STAND_IN == WRONGCOUNT ? bytes + 1 : bytes, 8);
  WriteAll(header, sizeof header);
  if (STAND_IN == SHORT) bytes /= 2;
  static uint8_t green[1 << 16];
  for (size_t i = 0; i < sizeof green; i += 4) memcpy(green + i, "\x00\xff\x00\xff", 4);
  for (uint64_t i = 0; i < bytes; i += sizeof green)
    WriteAll(green, bytes - i < sizeof green ? (size_t)(bytes - i) : sizeof green);
  if (STAND_IN == LONG) WriteAll(green, 1);
  return STAND_IN == FAILING ? 1 : 0;
}
