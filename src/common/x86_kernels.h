// The x86 kernels of one width, named by GFX_KERNEL; included by
// common/row_kernels.h once per width, deliberately without an include
// guard. Not every width defines every kernel: the tables say which it has.
void GFX_KERNEL(fillRow)(Pixel* row, size_t count, Pixel value);
void GFX_KERNEL(andRow)(Pixel* row, size_t count, Pixel mask);
void GFX_KERNEL(xorRow)(Pixel* row, size_t count, Pixel bits);
void GFX_KERNEL(brightnessRow)(Pixel* row, size_t count, int32_t delta);
void GFX_KERNEL(channelTableRow)(Pixel* row, size_t count, const ChannelTable& table);
void GFX_KERNEL(channelLineRow)(Pixel* row, size_t count, const ChannelLine& line);
void GFX_KERNEL(grayscaleRow)(Pixel* row, size_t count);
void GFX_KERNEL(sephiaRow)(Pixel* row, size_t count);
void GFX_KERNEL(reverseRow)(Pixel* row, size_t count);
void GFX_KERNEL(swapRows)(Pixel* a, Pixel* b, size_t count);
uint32_t GFX_KERNEL(blurRow)(Pixel* row, const Pixel* below, size_t width);
uint32_t GFX_KERNEL(sharpenRows)(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width);
void GFX_KERNEL(embossRow)(Pixel* row, const Pixel* below, size_t width);
void GFX_KERNEL(halftoneBand)(Pixel* band, size_t width, size_t rows, const ChannelLine& stretch);
void GFX_KERNEL(sobelStretchRow)(Pixel* row, size_t count, const ChannelTable& table);
void GFX_KERNEL(sobelRow)(Pixel* row, const Pixel* below1, const Pixel* below2, size_t width);
size_t GFX_KERNEL(firstPicked)(const uint32_t* words, size_t count, const DivisibilityTest& pick);
void GFX_KERNEL(extendSequence)(uint32_t* words, size_t from, size_t to);
void GFX_KERNEL(everyPixelNoiseStreams)(Pixel* pixels, size_t length, const SequenceJump& jump, uint32_t* state);
void GFX_KERNEL(glowImage)(Pixel* pixels, int32_t* glowMap, int32_t width, int32_t height, int32_t radius);
