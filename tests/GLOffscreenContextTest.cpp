// The windowless OpenGL context: version and entry points, pixels rendered and read back, several
// contexts at once, and contexts that move between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "framework/gl/GLOffscreenContext.h"
#include "framework/gl/LICE_GL_SysBitmap.h"
#include "tests/GLTestHelpers.h"

namespace {

using gltest::Rgba;

// Clears a small image to the colour and reads its corner and centre back.
std::vector<Rgba> ClearAndRead(LICE_GL_SysBitmap& image, const Rgba& colour) {
  image.Clear(colour.r, colour.g, colour.b, colour.a);
  const gltest::Picture picture = gltest::ReadPicture(image);
  return {picture.At(0, 0), picture.At(picture.w / 2, picture.h / 2)};
}

Rgba ColourOf(int i) {
  return {(37 * i + 11) % 256, (91 * i + 5) % 256, (13 * i + 200) % 256, 255};
}

TEST(GLOffscreenContext, IsAnOpenGL21ContextWithFramebufferObjects) {
  auto context = GLOffscreenContext::Create();
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(context->IsCurrent());
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_TRUE(context->IsCurrent());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
  EXPECT_GE(major * 10 + minor, 21) << version;
  ASSERT_TRUE(InitGlew());
  {
    LICE_GL_SysBitmap image(16, 8);
    ASSERT_TRUE(image.IsComplete());
    const Rgba colour{10, 20, 30, 255};
    for (const Rgba& read : ClearAndRead(image, colour)) EXPECT_EQ(read, colour);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  context->ReleaseCurrent();
  EXPECT_FALSE(context->IsCurrent());
}

TEST(GLOffscreenContext, EntryPointsNeedACurrentContext) {
  bool loaded = true;
  std::thread([&] { loaded = InitGlew(); }).join();
  EXPECT_FALSE(loaded);
}

TEST(GLOffscreenContext, ScopeMakesCurrentAndReleases) {
  auto context = GLOffscreenContext::Create();
  ASSERT_NE(context, nullptr);
  {
    GLOffscreenContext::Scope scope(*context);
    EXPECT_TRUE(static_cast<bool>(scope));
    EXPECT_TRUE(context->IsCurrent());
  }
  EXPECT_FALSE(context->IsCurrent());
}

// Several contexts, each current on its own thread at the same time, keep their own objects: all
// clear at once, then each reads back its own colour. They are destroyed in a shuffled order on
// the main thread, and new ones can be made afterwards.
TEST(GLOffscreenContext, ManyContextsAliveAtOnceKeepTheirOwnPixels) {
  for (const int count : {2, 16}) {
    SCOPED_TRACE(count);
    std::vector<std::unique_ptr<GLOffscreenContext>> contexts;
    for (int i = 0; i < count; ++i) {
      contexts.push_back(GLOffscreenContext::Create());
      ASSERT_NE(contexts.back(), nullptr);
    }
    std::barrier sync(count);
    std::vector<std::vector<Rgba>> reads(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        GLOffscreenContext::Scope scope(*contexts[static_cast<size_t>(i)]);
        std::optional<LICE_GL_SysBitmap> image;
        if (scope && InitGlew()) image.emplace(8, 4);
        sync.arrive_and_wait();  // every context current at once
        const Rgba colour = ColourOf(i);
        if (image) image->Clear(colour.r, colour.g, colour.b, colour.a);
        sync.arrive_and_wait();  // every image cleared before any is read
        if (image) reads[static_cast<size_t>(i)] = {gltest::ReadPicture(*image).At(7, 3)};
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(reads[static_cast<size_t>(i)].size(), 1u) << i;
      EXPECT_EQ(reads[static_cast<size_t>(i)][0], ColourOf(i)) << i;
    }
    for (int i = 0; i < count; ++i) EXPECT_FALSE(contexts[static_cast<size_t>(i)]->IsCurrent());
    for (int step = 0; step < count; ++step)
      contexts[static_cast<size_t>((step * 7 + 3) % count)].reset();
  }
  auto again = GLOffscreenContext::Create();
  ASSERT_NE(again, nullptr);
  GLOffscreenContext::Scope scope(*again);
  ASSERT_TRUE(static_cast<bool>(scope));
  ASSERT_TRUE(InitGlew());
  LICE_GL_SysBitmap image(4, 4);
  for (const Rgba& read : ClearAndRead(image, {1, 2, 3, 4})) EXPECT_EQ(read, (Rgba{1, 2, 3, 4}));
}

// One context survives the destruction of another that shared the process's display.
TEST(GLOffscreenContext, OutlivesAnotherContextsDestruction) {
  for (const bool destroyOtherFirst : {true, false}) {
    SCOPED_TRACE(destroyOtherFirst);
    auto kept = GLOffscreenContext::Create();
    auto other = GLOffscreenContext::Create();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(other, nullptr);
    if (destroyOtherFirst) {
      other.reset();
    } else {
      std::thread([&] { other.reset(); }).join();
    }
    ASSERT_TRUE(kept->MakeCurrent());
    ASSERT_TRUE(InitGlew());
    {
      LICE_GL_SysBitmap image(5, 3);
      for (const Rgba& read : ClearAndRead(image, {200, 100, 50, 25}))
        EXPECT_EQ(read, (Rgba{200, 100, 50, 25}));
    }
    kept->ReleaseCurrent();
  }
}

// A context made and used on one thread, released, then used on another, sees the same objects;
// it may be destroyed on either thread.
TEST(GLOffscreenContext, MovesToAnotherThreadAfterRelease) {
  for (const bool destroyOnOtherThread : {false, true}) {
    SCOPED_TRACE(destroyOnOtherThread);
    auto context = GLOffscreenContext::Create();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent());
    ASSERT_TRUE(InitGlew());
    auto image = std::make_unique<LICE_GL_SysBitmap>(6, 6);
    image->Clear(255, 0, 0, 255);
    context->ReleaseCurrent();

    Rgba seenThere;
    bool current = false;
    std::thread([&] {
      current = context->MakeCurrent();
      if (!current) return;
      seenThere = gltest::ReadPicture(*image).At(3, 3);
      image->Clear(0, 255, 0, 255);
      glFinish();
      context->ReleaseCurrent();
    }).join();
    ASSERT_TRUE(current);
    EXPECT_EQ(seenThere, (Rgba{255, 0, 0, 255}));

    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(gltest::ReadPicture(*image).At(0, 5), (Rgba{0, 255, 0, 255}));
    image.reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    context->ReleaseCurrent();
    if (destroyOnOtherThread) {
      std::thread([&] { context.reset(); }).join();
    } else {
      context.reset();
    }
  }
}

}  // namespace
