// A picture compared with its golden PNG under tests/golden/: at most one pixel in 200 may differ
// by more than 24 in a channel (anti-aliasing may move by a shade between library versions).
// With DUOSCOPE_UPDATE_GOLDEN set, the picture is written as the new golden one and the test
// skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/png/PngFile.h"
#include "framework/vector/LICE_MemBitmap.h"
#include "framework/vector/LICE_PNG.h"
#include "tests/GLTestHelpers.h"

namespace gltest {

inline void ExpectMatchesGolden(const Picture& p, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(DUOSCOPE_SOURCE_DIR) / "tests" / "golden" / name;
  if (std::getenv("DUOSCOPE_UPDATE_GOLDEN") != nullptr) {
    const std::vector<unsigned char> png = pngfile::Encode(p.argb.data(), p.w, p.h);
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    GTEST_SKIP() << "wrote " << golden;
  }
  LICE_MemBitmap stored;
  ASSERT_TRUE(LICE_LoadPNG(golden.string().c_str(), &stored)) << golden;
  ASSERT_EQ(stored.getWidth(), p.w);
  ASSERT_EQ(stored.getHeight(), p.h);
  int differing = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (MaxChannelDifference(p.At(x, y), FromArgb(stored.getPixel(x, y))) > 24) ++differing;
  EXPECT_LT(differing, p.w * p.h / 200);
}

}  // namespace gltest
