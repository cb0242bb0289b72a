/*
 * gfxeffects: whole-image post-processing effects on a caller-owned buffer.
 *
 * What a caller must know:
 * - One image per process. initEffects() attaches a buffer of width x height
 *   32-bit pixels 0x00RRGGBB (blue in bits 0-7, green 8-15, red 16-23; the top
 *   byte carries no channel), row-major with no gap between rows, row 0 on top.
 *   Every effect rewrites the whole attached buffer in place.
 * - No locking: calls must not overlap in time, from any threads, and the
 *   caller must not touch the buffer while an effect runs.
 * - The buffer stays the caller's; the library never frees or resizes it. It
 *   must stay valid until the next successful initEffects(), not only until
 *   gfxDeInit(): gfxInvert, gfxBrightness, gfxContrast and gfxGrayscale have no
 *   attach check and still act on the last attached buffer after gfxDeInit().
 *   Every other effect does nothing while no image is attached.
 * - Out-of-range arguments are limited or reinterpreted, never rejected; only
 *   initEffects() reports anything.
 */
#ifndef GFXEFFECTS_H
#define GFXEFFECTS_H

#include <stdint.h>

#define GFXEFFECTS_VERSION_MAJOR 1
#define GFXEFFECTS_VERSION_MINOR 0
#define GFXEFFECTS_VERSION_PATCH 0

/* GFXEFFECTS_STATIC: the caller links the library's objects into its own
 * program rather than loading the DLL. */
#if defined(_WIN32)
#  if defined(GFXEFFECTS_BUILDING)
#    define GFXEFFECTS_API __declspec(dllexport)
#  elif defined(GFXEFFECTS_STATIC)
#    define GFXEFFECTS_API
#  else
#    define GFXEFFECTS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define GFXEFFECTS_API __attribute__((visibility("default")))
#else
#  define GFXEFFECTS_API
#endif

/* The platform's calling convention for exported functions: __stdcall on
 * 32-bit Windows, as WINAPI callers, .NET marshalling and Declare statements
 * expect (the names stay undecorated); the C convention everywhere else. */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define GFXEFFECTS_CALL __stdcall
#else
#  define GFXEFFECTS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Attaches `pixels` (at least width x height words) and allocates the
 * library's scratch buffer. Returns 1 on success; returns 0 and changes
 * nothing when width or height is <= 0, pixels is NULL, width x height is
 * 2^30 or more, or the scratch buffer cannot be allocated. Re-attaching
 * without gfxDeInit() is allowed and frees the earlier scratch buffer. */
GFXEFFECTS_API int32_t GFXEFFECTS_CALL initEffects(int32_t width, int32_t height, uint32_t *pixels);

/* Releases the scratch buffer (and the soft glow's table, below) and
 * detaches. Does nothing when not attached. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxDeInit(void);

/* Sets every word to 0, top byte included. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxCls(void);

/* Sets every word to `value`, all 32 bits. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxFill(uint32_t value);

/* ANDs every word with `mask`, all 32 bits. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxColorAnd(uint32_t mask);

/* Inverts the three channels (XOR 0x00FFFFFF); the top byte is kept.
 * No attach check. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxInvert(void);

/* Clears the low k bits of every channel, k = bits mod 32 (k >= 8 gives
 * black); the top byte becomes 0. Any value of `bits` is accepted. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxPruneColor(int32_t bits);

/* Adds `delta`, limited to -127..127, to every channel, clamped to 0..255;
 * the top byte becomes 0. No attach check. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxBrightness(int32_t delta);

/* Pushes every channel away from mid-grey by ((amount + 100) / 100)^2:
 * -100 gives flat grey 127, large amounts approach a threshold at 128. Any
 * amount is accepted (a NaN leaves the image unchanged); the top byte
 * becomes 0. No attach check. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxContrast(float amount);

/* Replaces every pixel by the integer mean of its channels; the top byte
 * becomes 0. No attach check. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxGrayscale(void);

/* Sepia tone; the top byte becomes 0. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxSephia(void);

/* Brightens randomly picked pixels by random per-channel amounts. `level`
 * (any value; 234 and above all pick every pixel) sets how often and how
 * much; `seed` makes the result repeatable on every platform. Picked pixels
 * get a top byte of 0. Never touches the C runtime's rand() state. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxRGBNoise(int32_t level, float seed);

/* Mirrors every row left to right. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxFlipH(void);

/* Reverses the order of the rows. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxFlipV(void);

/* Turns the image by 180 degrees. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxFlipHV(void);

/* Averages each pixel with its right, lower and lower-right neighbours, in
 * place in raster order, wrapping at the right and bottom edges; repeated
 * `passes` times (below 1: no change). The top byte becomes 0. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxBlur(int32_t passes);

/* Applies a 5x5 sharpening kernel, wrapping around at all edges, `passes`
 * times (below 1: no change). The top byte becomes 0. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxSharpen(int32_t passes);

/* Relief: each pixel becomes 128 + |pixel - lower-right neighbour| per
 * channel (at most 255). The last row and column are left as they are. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxEmboss(void);

/* Grey edge map of the packed colour value, from a 3x3 window whose top-left
 * pixel is the output pixel, after a strong contrast stretch. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxSobelGradient(void);

/* Makes bright areas glow over a radius of size / 2 pixels (at most 255;
 * below 1: no glow). The top byte becomes 0. The glow's table (under 1.5 MB
 * up to 4K) is kept for the next call at the same radius until gfxDeInit()
 * or the next attach; without memory for it the call still gives the same
 * words, more slowly. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxSoftGlow(int32_t size);

/* Black-and-white ordered halftone in 3x3 cells: every word becomes
 * 0xFFFFFFFF or 0x00000000. */
GFXEFFECTS_API void GFXEFFECTS_CALL gfxMonochrome(void);

#ifdef __cplusplus
}
#endif

#endif /* GFXEFFECTS_H */
