// What the LV2 UI tells the host of the analysis settings: a setting whose value changed in the
// effect (through the editor, or a state restore) is written to its control port, so that the
// host's port value and automation follow and the next run does not take a stale value back.
#pragma once

#include <lv2/ui/ui.h>

#include <array>
#include <cstdint>

#include "analysis/AnalysisSettings.h"
#include "plugin/lv2/Lv2Instance.h"

class SettingPortWriter {
 public:
  // Takes the effect's current values as known: only later changes are written.
  explicit SettingPortWriter(const Lv2Instance& plugin);

  // The host tells a port's value (port_event); other ports are ignored.
  void PortEvent(uint32_t port, float value);
  // Reads the settings' host parameters and writes each that changed since the last poll and
  // differs from the port's value as the host last told it. Returns the number of writes.
  int Poll(LV2UI_Write_Function write, LV2UI_Controller controller);

 private:
  const Lv2Instance& plugin;
  std::array<char[ACF_MAX_ID_LENGTH + 1], analysis::kNumSettings> ids{};
  std::array<double, analysis::kNumSettings> seen{};  // normalised, as last polled
  std::array<float, analysis::kNumSettings> ports{};  // the host's port values, as known
};
