// SPDX-License-Identifier: GPL-2.0-or-later
/* Stand-ins for korvana-picture-decode that misbehave in one way each, chosen at build time by STAND_IN. Each reads
 * the request's header and bytes, then:
 *   crash     a header for 32 x 24, and once told to go, half the pixels and SIGKILL at itself
 *   hang      a header for 32 x 24, and once told to go, sleeps forever
 *   huge      a header for 100000 x 100000, then pixels without waiting for the word to go, until the pipe closes
 *   long      a header for 4 x 4 and, once told to go, its pixels and one byte too many
 *   garbage   bytes of no reply at all
 *   refuse    the error reply "stand-in refuses", exit status 1
 *   count     a header for 4 x 4 whose byte count is one too large, and the 64 bytes of pixels
 *   green     a header for 4 x 4 (2 frames), and once told to go, opaque green pixels
 * The layouts are those of platform/PictureProtocol.h.
 */
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CRASH 1
#define HANG 2
#define HUGE 3
#define LONG 4
#define GARBAGE 5
#define REFUSE 6
#define COUNT 7
#define GREEN 8

__attribute__((unused)) static int ReadAll(uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t r = read(0, p, n);
    if (r <= 0) return 0;
    p += r;
    n -= (size_t)r;
  }
  return 1;
}

__attribute__((unused)) static int WriteAll(const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return 0;
    p += w;
    n -= (size_t)w;
  }
  return 1;
}

static uint64_t Get(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

static void Put(uint8_t *p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

__attribute__((unused)) static void Header(uint32_t w, uint32_t h, uint32_t frames, uint64_t count) {
  uint8_t header[28];
  memcpy(header, "KPDH", 4);
  Put(header + 4, w, 4);
  Put(header + 8, h, 4);
  Put(header + 12, frames, 4);
  Put(header + 16, 0, 4);
  Put(header + 20, count, 8);
  WriteAll(header, sizeof header);
}

__attribute__((unused)) static int Go(void) {
  uint8_t go = 0;
  return ReadAll(&go, 1) && go == 'G';
}

__attribute__((unused)) static void Pixels(size_t count, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t pixel[4] = {b, g, r, 255};
  for (size_t i = 0; i < count; ++i)
    if (!WriteAll(pixel, 4)) exit(0);
}

int main(void) {
  uint8_t request[32];
  if (!ReadAll(request, sizeof request) || memcmp(request, "KPDQ", 4) != 0) return 1;
  const uint64_t bytes = Get(request + 24, 8);
  uint8_t *data = malloc(bytes > 0 ? bytes : 1);
  if (data == NULL || !ReadAll(data, bytes)) return 1;
#if STAND_IN == CRASH
  Header(32, 24, 1, 32 * 24 * 4);
  if (!Go()) return 0;
  Pixels(32 * 12, 0, 0, 255);
  kill(getpid(), SIGKILL);
#elif STAND_IN == HANG
  Header(32, 24, 1, 32 * 24 * 4);
  if (!Go()) return 0;
  for (;;) pause();
#elif STAND_IN == HUGE
  Header(100000, 100000, 1, UINT64_C(100000) * 100000 * 4);
  for (;;) Pixels(4096, 0, 255, 0);
#elif STAND_IN == LONG
  Header(4, 4, 1, 64);
  if (!Go()) return 0;
  Pixels(16, 0, 255, 0);
  WriteAll((const uint8_t *)"x", 1);
#elif STAND_IN == GARBAGE
  WriteAll((const uint8_t *)"GIF89a, not a reply at all, and longer than a header", 52);
#elif STAND_IN == REFUSE
  uint8_t error[8 + 16];
  memcpy(error, "KPDE", 4);
  Put(error + 4, 16, 4);
  memcpy(error + 8, "stand-in refuses", 16);
  WriteAll(error, sizeof error);
  return 1;
#elif STAND_IN == COUNT
  Header(4, 4, 1, 65);
  if (!Go()) return 0;
  Pixels(16, 0, 255, 0);
#elif STAND_IN == GREEN
  Header(4, 4, 2, 64);
  if (!Go()) return 0;
  Pixels(16, 0, 255, 0);
#endif
  return 0;
}
