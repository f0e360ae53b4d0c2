// The object model of the VST3 C interfaces: a host holds an interface as a pointer to a Face,
// whose first member points at the interface's function table and whose second names the C++
// object that answers it.
#pragma once

#include <travesty/base.h>

namespace vst3_bridge {

template <typename Owner>
struct Face {
  const void* table;
  Owner* owner;
};

// The object behind a Face the host passed back as self.
template <typename Owner>
Owner* OwnerOf(void* self) {
  return static_cast<Face<Owner>*>(self)->owner;
}

// The function table of an object the host gave, seen as its C++ layout (funknown first).
template <typename Table, typename Interface>
Table* TableOf(Interface** object) {
  return *reinterpret_cast<Table**>(object);
}

// Releases an object the host gave and clears the pointer.
template <typename Interface>
void Release(Interface**& object) {
  if (object) TableOf<v3_funknown>(object)->unref(object);
  object = nullptr;
}

}  // namespace vst3_bridge
