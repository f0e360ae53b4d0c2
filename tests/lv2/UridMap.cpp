/*
 * Gives LV2 plug-ins both directions of one locked table: the constructor stores this object in
 * both feature handles, and the lambdas cast it back to call Map and Unmap.
 */
#include "tests/lv2/UridMap.h"

UridMap::UridMap() {
  map.handle = this;
  map.map = [](LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->Map(uri);
  };
  unmap.handle = this;
  unmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID id) {
    return static_cast<const UridMap*>(handle)->Unmap(id);
  };
}

LV2_URID UridMap::Map(const char* uri) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = ids.find(uri);
  if (found != ids.end()) return found->second;
  uris.emplace_back(uri);
  // Taken after the append, so ID n belongs to index n - 1.
  const auto id = static_cast<LV2_URID>(uris.size());
  ids.emplace(uris.back(), id);
  return id;
}

const char* UridMap::Unmap(LV2_URID id) const {
  std::lock_guard<std::mutex> lock(mutex);
  return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}
