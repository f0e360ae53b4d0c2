// Counts every heap call of the program (the whole malloc family, which operator new, FFTW and
// the other shared libraries all go through) made on one thread, to prove a path real-time safe.
// Linking HeapCalls.cpp into a program replaces glibc's allocator entry points in that program;
// sanitizer builds keep their own allocator, and there Available() is false.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace heap {

// The interposed functions, in the order of the counters.
enum class Function {
  kMalloc,
  kCalloc,
  kRealloc,
  kReallocarray,
  kFree,
  kMemalign,
  kPosixMemalign,
  kAlignedAlloc,
  kValloc,
  kPvalloc,
};
inline constexpr int kNumFunctions = 10;

const char* FunctionName(Function function);

// One call as the hooks record it: a few numbers, no storage of its own.
struct Call {
  Function function = Function::kMalloc;
  std::size_t size = 0;           // bytes; for calloc and reallocarray the element size
  std::size_t count = 0;          // calloc and reallocarray: number of elements
  std::size_t alignment = 0;      // the aligned allocators
  const void* pointer = nullptr;  // free, realloc and reallocarray: the pointer passed in
};

// "memalign(64, 16384)", "free(0x5581...)", as the call was written.
std::string Describe(const Call& call);

// Counts the heap calls of the thread that creates it, from construction until Stop() or
// destruction; calls of other threads are never counted, and a free of a null pointer is not a
// heap call. Scopes nest, stopping in reverse order: an inner scope counts alone and the outer
// one resumes after it.
// The scope itself allocates nothing; read it after Stop(), since building messages allocates.
class CountScope {
 public:
  CountScope();
  ~CountScope();
  CountScope(const CountScope&) = delete;
  CountScope& operator=(const CountScope&) = delete;

  // False when the program's allocator is not interposed (sanitizer builds): nothing is
  // counted and Calls() stays 0.
  static bool Available();

  void Stop();

  long Calls() const { return calls; }
  long Calls(Function function) const { return perFunction[static_cast<int>(function)]; }
  // The first call counted, overall or of one function; meaningful when it was called.
  const Call& First() const { return first; }
  const Call& First(Function function) const { return firstOf[static_cast<int>(function)]; }
  // "none", or e.g. "3 heap calls, first memalign(64, 16384); free x2 (first free(0x5581...)),
  // memalign x1 (first memalign(64, 16384))".
  std::string Summary() const;

  // Used by the hooks.
  void Record(const Call& call);

 private:
  CountScope* outer = nullptr;
  bool armed = false;
  long calls = 0;
  std::array<long, kNumFunctions> perFunction{};
  Call first;
  std::array<Call, kNumFunctions> firstOf{};
};

// Out of memory on demand: on the thread that creates it, the allocation calls after the
// first `after` return null (operator new then throws std::bad_alloc), until Stop() or
// destruction. It also counts the blocks the thread allocates and frees meanwhile, to show
// that a failure leaks nothing. Not nested; allocates nothing itself.
class FailScope {
 public:
  explicit FailScope(long after);
  ~FailScope();
  FailScope(const FailScope&) = delete;
  FailScope& operator=(const FailScope&) = delete;

  // False where the allocator is not interposed (sanitizer builds): nothing fails.
  static bool Available() { return CountScope::Available(); }

  void Stop();

  // Allocation calls seen, failed ones included; calls that failed.
  long Allocations() const { return allocations; }
  long Failures() const { return failures; }
  // Blocks allocated and not freed by this thread while the scope was armed.
  long Outstanding() const { return allocated - freed; }

  // Used by the hooks: false when this allocation is to fail.
  bool Allow();
  void NoteAllocated() { ++allocated; }
  void NoteFreed() { ++freed; }

 private:
  bool armed = false;
  long after;
  long allocations = 0;
  long failures = 0;
  long allocated = 0;
  long freed = 0;
};

}  // namespace heap
