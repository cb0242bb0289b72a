// Test fixture helper: a buffer attached to the library for one scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfxeffects.h"

namespace gfxtest {

// Owns a width x height buffer, attaches it on construction and detaches on
// destruction, so a failing test cannot leave the next one attached.
class AttachedImage {
public:
  AttachedImage(int width, int height, std::vector<uint32_t> words)
      : width_(width), height_(height), words_(std::move(words)) {
    words_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    EXPECT_EQ(initEffects(width, height, words_.data()), 1);
  }
  AttachedImage(int width, int height, uint32_t fillWord = 0)
      : AttachedImage(width, height,
                      std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height),
                                            fillWord)) {}
  ~AttachedImage() { gfxDeInit(); }
  AttachedImage(const AttachedImage&) = delete;
  AttachedImage& operator=(const AttachedImage&) = delete;

  uint32_t& at(int x, int y) { return words_[static_cast<size_t>(y) * width_ + x]; }
  const std::vector<uint32_t>& words() const { return words_; }
  uint32_t* data() { return words_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }

private:
  int width_;
  int height_;
  std::vector<uint32_t> words_;
};

}  // namespace gfxtest
