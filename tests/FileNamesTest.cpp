/*
 * Checks that GetFileName returns what follows the last slash: the whole path if there is none,
 * nothing if the path ends in one.
 */
#include <gtest/gtest.h>

#include "utils/FileNames.h"

namespace {

TEST(GetFileName, PartAfterLastSlash) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"manual/OV-Duoscope_manual-EN.pdf", "OV-Duoscope_manual-EN.pdf"},
      {"font.ttf", "font.ttf"},
      {"/usr/share/ov/resources/img/logo.png", "logo.png"},
      {"resources/img/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(utils::GetFileName(c.path), c.expected);
  }
}

}  // namespace
