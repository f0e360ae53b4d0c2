// Growable contiguous buffer of T whose size counts elements: the sample and spectrum buffer of
// the whole system. Shrinking never releases memory, so a buffer sized once can be resized,
// refilled and appended to on the audio thread without allocating.
// Any thread; not synchronised.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

template <typename T>
class WDL_TypedBuf {
 public:
  WDL_TypedBuf() = default;
  explicit WDL_TypedBuf(int size) { Resize(size); }

  T* Get() { return data.data(); }
  const T* Get() const { return data.data(); }
  int GetSize() const { return static_cast<int>(data.size()); }
  bool Empty() const { return data.empty(); }

  T& operator[](int i) { return data[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return data[static_cast<size_t>(i)]; }

  T* begin() { return data.data(); }
  T* end() { return data.data() + data.size(); }
  const T* begin() const { return data.data(); }
  const T* end() const { return data.data() + data.size(); }

  // Keeps the first min(old, new) elements; new elements are value-initialised (zero).
  T* Resize(int size) {
    data.resize(static_cast<size_t>(std::max(size, 0)));
    return data.data();
  }

  // Makes room for size elements without changing the size (warm-up before real-time use).
  void Reserve(int size) { data.reserve(static_cast<size_t>(std::max(size, 0))); }

  void Add(const T& value) { data.push_back(value); }
  void Add(const T* values, int count) {
    if (count > 0) data.insert(data.end(), values, values + count);
  }

  // Becomes count elements copied from values, or count zeros when values is null.
  void Set(const T* values, int count) {
    Resize(count);
    if (count <= 0) return;
    if (values != nullptr)
      std::copy(values, values + count, data.begin());
    else
      std::fill(data.begin(), data.end(), T{});
  }

  void Clear() { data.clear(); }

  // Exchanges contents and storage with other; nothing is copied or allocated.
  void Swap(WDL_TypedBuf& other) noexcept { data.swap(other.data); }

  // Removes the first count elements, moving the rest to the front.
  void EraseFront(int count) {
    if (count <= 0) return;
    if (count >= GetSize()) {
      data.clear();
      return;
    }
    data.erase(data.begin(), data.begin() + count);
  }

  int GetCapacity() const { return static_cast<int>(data.capacity()); }

 private:
  std::vector<T> data;
};
