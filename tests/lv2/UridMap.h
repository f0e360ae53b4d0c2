// urid:map and urid:unmap over one table, for the test and benchmark hosts of LV2 plug-ins.
#pragma once

#include <lv2/urid/urid.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class UridMap {
 public:
  UridMap();
  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;

  // The URI's ID, 1 for the first URI mapped, 2 for the next new one, ...
  LV2_URID Map(const char* uri);
  // The URI of an ID, nullptr for one never given; valid as long as the map.
  const char* Unmap(LV2_URID id) const;

  // The features' data, handed to plug-ins; they may call them from any thread.
  LV2_URID_Map map{};
  LV2_URID_Unmap unmap{};

 private:
  mutable std::mutex mutex;
  std::deque<std::string> uris;  // a deque: the texts Unmap hands out never move
  // Looked up by the caller's text as it is: mapping a known URI makes no heap call.
  std::map<std::string, LV2_URID, std::less<>> ids;
};
