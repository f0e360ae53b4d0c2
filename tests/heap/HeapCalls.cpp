// The program's own malloc family: each function records the call in the scope armed on the
// calling thread, then forwards to glibc's allocator. Because the executable defines these
// symbols (with default visibility, exported to the dynamic table), the shared libraries'
// calls resolve to them too: libstdc++'s operator new, FFTW's fftw_malloc, glibc's own strdup.
#include "tests/heap/HeapCalls.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if defined(DUOSCOPE_HEAP_CALLS_OFF) || defined(DUOSCOPE_ASAN) || \
    defined(DUOSCOPE_TSAN)
#define DUOSCOPE_HEAP_CALLS_INTERPOSED 0
#else
#define DUOSCOPE_HEAP_CALLS_INTERPOSED 1
#endif

namespace heap {

// The scope armed on this thread. Trivial and constant-initialised with the initial-exec
// model, so reading it is a plain thread-pointer load that can never call back into malloc.
__attribute__((tls_model("initial-exec"))) static thread_local CountScope* active = nullptr;
__attribute__((tls_model("initial-exec"))) static thread_local FailScope* failing = nullptr;

const char* FunctionName(Function function) {
  switch (function) {
    case Function::kMalloc:
      return "malloc";
    case Function::kCalloc:
      return "calloc";
    case Function::kRealloc:
      return "realloc";
    case Function::kReallocarray:
      return "reallocarray";
    case Function::kFree:
      return "free";
    case Function::kMemalign:
      return "memalign";
    case Function::kPosixMemalign:
      return "posix_memalign";
    case Function::kAlignedAlloc:
      return "aligned_alloc";
    case Function::kValloc:
      return "valloc";
    case Function::kPvalloc:
      return "pvalloc";
  }
  return "?";
}

std::string Describe(const Call& call) {
  char text[128];
  const char* name = FunctionName(call.function);
  switch (call.function) {
    case Function::kMalloc:
    case Function::kValloc:
    case Function::kPvalloc:
      std::snprintf(text, sizeof(text), "%s(%zu)", name, call.size);
      break;
    case Function::kCalloc:
      std::snprintf(text, sizeof(text), "%s(%zu, %zu)", name, call.count, call.size);
      break;
    case Function::kRealloc:
      std::snprintf(text, sizeof(text), "%s(%p, %zu)", name, call.pointer, call.size);
      break;
    case Function::kReallocarray:
      std::snprintf(text, sizeof(text), "%s(%p, %zu, %zu)", name, call.pointer, call.count,
                    call.size);
      break;
    case Function::kFree:
      std::snprintf(text, sizeof(text), "%s(%p)", name, call.pointer);
      break;
    case Function::kMemalign:
    case Function::kPosixMemalign:
    case Function::kAlignedAlloc:
      std::snprintf(text, sizeof(text), "%s(%zu, %zu)", name, call.alignment, call.size);
      break;
  }
  return text;
}

CountScope::CountScope() {
  if (!Available()) return;
  outer = active;
  armed = true;
  active = this;
}

CountScope::~CountScope() {
  Stop();
}

bool CountScope::Available() {
  return DUOSCOPE_HEAP_CALLS_INTERPOSED != 0;
}

void CountScope::Stop() {
  if (!armed) return;
  armed = false;
  active = outer;
}

void CountScope::Record(const Call& call) {
  if (calls == 0) first = call;
  calls++;
  const int f = static_cast<int>(call.function);
  if (perFunction[f]++ == 0) firstOf[f] = call;
}

std::string CountScope::Summary() const {
  if (calls == 0) return "none";
  std::string text = std::to_string(calls) + " heap call" + (calls == 1 ? "" : "s") + ", first " +
                     Describe(first) + ";";
  const char* separator = " ";
  for (int f = 0; f < kNumFunctions; f++) {
    if (perFunction[f] == 0) continue;
    text += separator + std::string(FunctionName(static_cast<Function>(f))) + " x" +
            std::to_string(perFunction[f]) + " (first " + Describe(firstOf[f]) + ")";
    separator = ", ";
  }
  return text;
}

FailScope::FailScope(long after_) : after(after_) {
  if (!Available()) return;
  armed = true;
  failing = this;
}

FailScope::~FailScope() {
  Stop();
}

void FailScope::Stop() {
  if (!armed) return;
  armed = false;
  failing = nullptr;
}

bool FailScope::Allow() {
  if (++allocations <= after) return true;
  ++failures;
  return false;
}

}  // namespace heap

#if DUOSCOPE_HEAP_CALLS_INTERPOSED

// glibc's allocator under its internal names, which stay reachable when malloc is replaced.
// NOLINTBEGIN(bugprone-reserved-identifier): the names are glibc's.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

inline void Record(const heap::Call& call) {
  if (heap::CountScope* scope = heap::active) scope->Record(call);
}

// An allocation call: whether the thread's fail scope lets it go ahead.
inline bool Allowed() {
  heap::FailScope* scope = heap::failing;
  return scope == nullptr || scope->Allow();
}

// The result of an allocation call, counted when it produced a block.
inline void* Allocated(void* memory) {
  if (memory != nullptr)
    if (heap::FailScope* scope = heap::failing) scope->NoteAllocated();
  return memory;
}

inline void NoteFreed() {
  if (heap::FailScope* scope = heap::failing) scope->NoteFreed();
}

inline void* OutOfMemory() {
  errno = ENOMEM;
  return nullptr;
}

bool IsPowerOfTwo(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

std::size_t PageSize() {
  return static_cast<std::size_t>(getpagesize());
}

}  // namespace

#define DUOSCOPE_HEAP_HOOK extern "C" __attribute__((visibility("default")))

DUOSCOPE_HEAP_HOOK void* malloc(std::size_t size) noexcept {
  Record({heap::Function::kMalloc, size, 0, 0, nullptr});
  if (!Allowed()) return OutOfMemory();
  return Allocated(__libc_malloc(size));
}

DUOSCOPE_HEAP_HOOK void* calloc(std::size_t count, std::size_t size) noexcept {
  Record({heap::Function::kCalloc, size, count, 0, nullptr});
  if (!Allowed()) return OutOfMemory();
  return Allocated(__libc_calloc(count, size));
}

DUOSCOPE_HEAP_HOOK void* realloc(void* pointer, std::size_t size) noexcept {
  Record({heap::Function::kRealloc, size, 0, 0, pointer});
  if (!Allowed()) return OutOfMemory();
  void* memory = __libc_realloc(pointer, size);
  // A block moved or resized stays one block; realloc(null, n) is a new one.
  if (pointer == nullptr) return Allocated(memory);
  if (memory == nullptr && size == 0) NoteFreed();
  return memory;
}

DUOSCOPE_HEAP_HOOK void* reallocarray(void* pointer, std::size_t count, std::size_t size) noexcept {
  Record({heap::Function::kReallocarray, size, count, 0, pointer});
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes) || !Allowed()) return OutOfMemory();
  void* memory = __libc_realloc(pointer, bytes);
  return pointer == nullptr ? Allocated(memory) : memory;
}

DUOSCOPE_HEAP_HOOK void free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  Record({heap::Function::kFree, 0, 0, 0, pointer});
  NoteFreed();
  __libc_free(pointer);
}

DUOSCOPE_HEAP_HOOK void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Record({heap::Function::kMemalign, size, 0, alignment, nullptr});
  if (!Allowed()) return OutOfMemory();
  return Allocated(__libc_memalign(alignment, size));
}

// POSIX: EINVAL unless the alignment is a power of two multiple of sizeof(void*), ENOMEM when
// out of memory; *result is set only on success and errno is left alone.
DUOSCOPE_HEAP_HOOK int posix_memalign(void** result, std::size_t alignment,
                                      std::size_t size) noexcept {
  Record({heap::Function::kPosixMemalign, size, 0, alignment, nullptr});
  if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (!Allowed()) return ENOMEM;
  const int savedErrno = errno;
  void* memory = Allocated(__libc_memalign(alignment, size));
  errno = savedErrno;
  if (memory == nullptr) return ENOMEM;
  *result = memory;
  return 0;
}

// An alignment that is not a power of two is not supported: null with errno EINVAL.
DUOSCOPE_HEAP_HOOK void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Record({heap::Function::kAlignedAlloc, size, 0, alignment, nullptr});
  if (!IsPowerOfTwo(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  if (!Allowed()) return OutOfMemory();
  return Allocated(__libc_memalign(alignment, size));
}

DUOSCOPE_HEAP_HOOK void* valloc(std::size_t size) noexcept {
  Record({heap::Function::kValloc, size, 0, 0, nullptr});
  if (!Allowed()) return OutOfMemory();
  return Allocated(__libc_memalign(PageSize(), size));
}

// Page-aligned, with the size rounded up to whole pages; a size that cannot be rounded gives
// null with errno ENOMEM.
DUOSCOPE_HEAP_HOOK void* pvalloc(std::size_t size) noexcept {
  Record({heap::Function::kPvalloc, size, 0, 0, nullptr});
  const std::size_t page = PageSize();
  std::size_t rounded = 0;
  if (__builtin_add_overflow(size, page - 1, &rounded) || !Allowed()) return OutOfMemory();
  return Allocated(__libc_memalign(page, rounded & ~(page - 1)));
}

#endif  // DUOSCOPE_HEAP_CALLS_INTERPOSED
