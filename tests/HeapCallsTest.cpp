// The heap-call counter sees every function of the malloc family, called directly or from a
// shared library (FFTW, libstdc++), only on the thread that armed it, and its replacements keep
// the allocator's error results.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <thread>

#include "tests/heap/HeapCalls.h"

namespace heap {

// Lives in namespace heap so that gtest finds it by argument-dependent lookup and a failed
// comparison of two Functions prints their names.
void PrintTo(Function function, std::ostream* os) {
  *os << FunctionName(function);
}

}  // namespace heap

namespace {

using heap::CountScope;
using heap::Function;

// Hides the pointer from the optimiser, so that an allocation and its release are not elided.
void* Keep(void* p) {
  // The empty asm claims to read and rewrite p and to touch memory, so the compiler must assume
  // the block is used and has to keep both the allocation and the free.
  asm volatile("" : "+r"(p) : : "memory");
  return p;
}

// Sizes the compiler cannot see, so that it neither folds nor warns about the calls.
std::size_t Opaque(std::size_t n) {
  // No memory clobber here: only the value of n has to look unknown.
  asm volatile("" : "+r"(n));
  return n;
}

// alignment must not be zero; any other value works, as this is a plain remainder.
bool AlignedTo(const void* p, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

std::size_t Page() {
  return static_cast<std::size_t>(getpagesize());
}

// Every test here needs the interposed allocator.
class Counting : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a build without the interposed
    // allocator reports skips, not failed counts.
    if (!CountScope::Available()) GTEST_SKIP() << "heap calls are not counted in this build";
  }
};

// One row of the table. calls includes the frees: a malloc and its free give calls 2 and frees 1.
struct CallCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture, and calling through it
  // adds no heap call of its own.
  void (*run)();
  long calls;
  long frees;
  std::optional<Function> first;  // unset: the library chooses the function
  const char* firstText;          // nullptr: the text holds a pointer or is the library's choice
};

// Without this gtest would print a failing parameter as raw bytes.
void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.name;
}

const CallCase kCallCases[] = {
    {"MallocFree", [] { std::free(Keep(std::malloc(Opaque(100)))); }, 2, 1, Function::kMalloc,
     "malloc(100)"},
    {"CallocFree", [] { std::free(Keep(std::calloc(Opaque(10), 8))); }, 2, 1, Function::kCalloc,
     "calloc(10, 8)"},
    {"ReallocGrowFree",
     [] {
       // realloc of a null pointer allocates, yet it must be recorded as realloc, not malloc. With
       // the growth to 1 MiB and the free that makes 3 calls, 1 of them a free.
       void* p = Keep(std::realloc(Keep(nullptr), Opaque(64)));
       std::free(Keep(std::realloc(p, Opaque(1 << 20))));
     },
     3, 1, Function::kRealloc, "realloc((nil), 64)"},
    {"ReallocarrayFree", [] { std::free(Keep(reallocarray(nullptr, Opaque(8), 16))); }, 2, 1,
     Function::kReallocarray, "reallocarray((nil), 8, 16)"},
    {"PosixMemalignFree",
     [] {
       void* p = nullptr;
       // p holds a block only when the result is 0, so only then is it freed.
       if (posix_memalign(&p, 64, Opaque(1000)) == 0) std::free(Keep(p));
     },
     2, 1, Function::kPosixMemalign, "posix_memalign(64, 1000)"},
    {"MemalignFree", [] { std::free(Keep(memalign(4096, Opaque(10)))); }, 2, 1, Function::kMemalign,
     "memalign(4096, 10)"},
    {"AlignedAllocFree", [] { std::free(Keep(std::aligned_alloc(64, Opaque(128)))); }, 2, 1,
     Function::kAlignedAlloc, "aligned_alloc(64, 128)"},
    {"VallocFree", [] { std::free(Keep(valloc(Opaque(10)))); }, 2, 1, Function::kValloc,
     "valloc(10)"},
    {"PvallocFree", [] { std::free(Keep(pvalloc(Opaque(10)))); }, 2, 1, Function::kPvalloc,
     "pvalloc(10)"},
    {"FreeOfNullIsNoCall", [] { std::free(Keep(nullptr)); }, 0, 0, std::nullopt, nullptr},
    {"FftwMallocFree", [] { fftw_free(Keep(fftw_malloc(Opaque(16384)))); }, 2, 1, std::nullopt,
     nullptr},
    {"OperatorNewDelete", [] { ::operator delete(Keep(::operator new(Opaque(100)))); }, 2, 1,
     Function::kMalloc, "malloc(100)"},
    {"AlignedOperatorNewDelete",
     [] {
       // The same alignment has to go to operator new and to the matching operator delete.
       constexpr std::align_val_t alignment{256};
       ::operator delete(Keep(::operator new(Opaque(100), alignment)), alignment);
     },
     2, 1, std::nullopt, nullptr},
};

class HeapCalls : public Counting, public testing::WithParamInterface<CallCase> {};

using HeapCallsScope = Counting;

// The scope encloses nothing but c.run(). It is stopped before the checks, whose messages and
// strings may allocate themselves.
TEST_P(HeapCalls, AreCountedWithTheFirstRecorded) {
  const CallCase& c = GetParam();
  CountScope scope;
  c.run();
  scope.Stop();
  EXPECT_EQ(scope.Calls(), c.calls) << scope.Summary();
  EXPECT_EQ(scope.Calls(Function::kFree), c.frees) << scope.Summary();
  // Unset also for the free of null, where no call is recorded and there is no first one to look
  // at.
  if (c.first) {
    EXPECT_EQ(scope.First().function, *c.first) << scope.Summary();
  }
  if (c.firstText) {
    EXPECT_EQ(heap::Describe(scope.First()), c.firstText);
  }
}

// The case names become part of the test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Functions, HeapCalls, testing::ValuesIn(kCallCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(HeapCallsScope, SummaryNamesTheFirstCallAndCountsEachFunction) {
  CountScope scope;
  void* p = nullptr;
  if (posix_memalign(&p, 32, Opaque(16384)) == 0) std::free(Keep(p));
  std::free(Keep(std::malloc(Opaque(8))));
  scope.Stop();
  const std::string summary = scope.Summary();
  // The address given to free differs from run to run, so only the text before and after it is
  // compared. The functions are not listed in call order: malloc comes first although
  // posix_memalign was called first.
  const std::string head =
      "4 heap calls, first posix_memalign(32, 16384); malloc x1 (first malloc(8)), free x2 "
      "(first free(0x";
  EXPECT_EQ(summary.substr(0, head.size()), head);
  const std::string tail = "), posix_memalign x1 (first posix_memalign(32, 16384))";
  // A shorter summary would make the subtraction below wrap around and substr throw.
  ASSERT_GT(summary.size(), tail.size());
  EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail);
  EXPECT_EQ(heap::Describe(scope.First(Function::kMalloc)), "malloc(8)");
  // The aligned block is freed before the malloc(8) one, so its address is the one kept for free.
  EXPECT_EQ(scope.First(Function::kFree).pointer, p);
  EXPECT_EQ(CountScope().Summary(), "none");
}

// The inner scope's 4 calls stay out of the outer count, and the outer scope must count again
// after the block: malloc(10) and free(p) give 2. The malloc(40) pair comes after Stop and is not
// counted.
TEST_F(HeapCallsScope, CountsNothingOnceStoppedAndNests) {
  CountScope outer;
  void* p = Keep(std::malloc(Opaque(10)));
  {
    CountScope inner;
    std::free(Keep(std::malloc(Opaque(20))));
    std::free(Keep(std::malloc(Opaque(30))));
    inner.Stop();
    EXPECT_EQ(inner.Calls(), 4);
    EXPECT_EQ(heap::Describe(inner.First()), "malloc(20)");
  }
  std::free(p);
  outer.Stop();
  std::free(Keep(std::malloc(Opaque(40))));
  EXPECT_EQ(outer.Calls(), 2);
  EXPECT_EQ(heap::Describe(outer.First()), "malloc(10)");
}

// The other thread runs while this one counts, and counts its own calls in a scope of its own.
TEST_F(HeapCallsScope, IgnoresOtherThreads) {
  // Handshake: 1 means this thread's scope is counting, 2 that the other thread has finished its
  // calls. All 2000 of them therefore fall inside the scope here.
  std::atomic<int> stage{0};
  long otherCalls = -1;
  std::thread other([&] {
    while (stage.load() != 1) std::this_thread::yield();
    CountScope own;
    for (int i = 0; i < 1000; i++) std::free(Keep(std::malloc(Opaque(64))));
    own.Stop();
    otherCalls = own.Calls();
    stage.store(2);
  });
  long calls = 0;
  {
    // Opened only after the thread was started, since starting one allocates on the starting
    // thread.
    CountScope scope;
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    scope.Stop();
    // Copied out so that the join and the checks run outside the scope.
    calls = scope.Calls();
  }
  other.join();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(otherCalls, 2000);
}

// The replacements return what glibc's allocator returns: alignment, page rounding, and the
// error results with errno (posix_memalign leaves errno alone and *result untouched).
TEST_F(HeapCallsScope, ReplacementsKeepTheAllocatorResults) {
  // So close to SIZE_MAX that rounding it up to a page would overflow.
  const std::size_t huge = Opaque(SIZE_MAX - 10);
  int sentinel = 0;
  void* p = &sentinel;
  errno = 0;
  // 3 is not a power of two; 4 in the next call is one, but no multiple of an 8-byte pointer size.
  EXPECT_EQ(posix_memalign(&p, Opaque(3), 10), EINVAL);
  EXPECT_EQ(posix_memalign(&p, Opaque(4), 10), EINVAL);
  EXPECT_EQ(posix_memalign(&p, 64, huge), ENOMEM);
  EXPECT_EQ(p, &sentinel);
  EXPECT_EQ(errno, 0);
  ASSERT_EQ(posix_memalign(&p, 128, 10), 0);
  EXPECT_TRUE(AlignedTo(p, 128));
  std::free(p);

  errno = 0;
  // 96 is a multiple of 48, so it is the alignment, not a power of two, that is refused.
  EXPECT_EQ(std::aligned_alloc(Opaque(48), 96), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  // The product overflows; it must fail and not wrap to a small block.
  EXPECT_EQ(reallocarray(nullptr, Opaque(SIZE_MAX / 2), 4), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(pvalloc(huge), nullptr);
  EXPECT_EQ(errno, ENOMEM);

  // One byte over a page rounds up to two: with 4096-byte pages, 4097 becomes 8192.
  void* pages = pvalloc(Opaque(Page() + 1));
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(AlignedTo(pages, Page()));
  EXPECT_GE(malloc_usable_size(pages), 2 * Page());
  std::free(pages);
  void* page = valloc(Opaque(1));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(AlignedTo(page, Page()));
  std::free(page);
  void* aligned = memalign(Opaque(1024), 1);
  ASSERT_NE(aligned, nullptr);
  EXPECT_TRUE(AlignedTo(aligned, 1024));
  std::free(aligned);

  void* grown = std::realloc(nullptr, Opaque(16));
  ASSERT_NE(grown, nullptr);
  // Marks the last of the 16 bytes, to show that the growth carries the whole old content along.
  static_cast<char*>(grown)[15] = 'x';
  grown = std::realloc(grown, Opaque(1 << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<char*>(grown)[15], 'x');
  std::free(grown);
  void* zeros = std::calloc(Opaque(100), 8);
  ASSERT_NE(zeros, nullptr);
  for (int i = 0; i < 800; i++) ASSERT_EQ(static_cast<unsigned char*>(zeros)[i], 0);
  std::free(zeros);
}

}  // namespace
