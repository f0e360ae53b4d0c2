/*
 * Keeps for each setting the normalised value last polled and the port value the host last gave or
 * was last sent; a change in the effect must differ from both before it is written.
 */
#include "plugin/lv2/SettingPortWriter.h"

#include <cmath>
#include <cstdio>

SettingPortWriter::SettingPortWriter(const Lv2Instance& p) : plugin(p) {
  for (size_t k = 0; k < ids.size(); ++k) {
    std::snprintf(ids[k], sizeof(ids[k]), "%d", analysis::kSettings[k].paramIdx + 1);
    double value = 0.0;
    plugin.effect->getParameterNormalized(plugin.instance, ids[k], &value);
    seen[k] = value;
    ports[k] = static_cast<float>(std::lround(value * (analysis::kSettings[k].numValues - 1)));
  }
}

void SettingPortWriter::PortEvent(uint32_t port, float value) {
  // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
  // port.
  if (port < plugin.firstSettingPort || port - plugin.firstSettingPort >= ports.size()) return;
  ports[port - plugin.firstSettingPort] = value;
}

int SettingPortWriter::Poll(LV2UI_Write_Function write, LV2UI_Controller controller) {
  int writes = 0;
  for (size_t k = 0; k < ids.size(); ++k) {
    double value = 0.0;
    if (plugin.effect->getParameterNormalized(plugin.instance, ids[k], &value) != ACF_OK ||
        value == seen[k])
      continue;
    seen[k] = value;
    // The port carries a step number: with 5 values, a normalised 0.5 gives 0.5 * 4, port value 2.
    const auto portValue =
        static_cast<float>(std::lround(value * (analysis::kSettings[k].numValues - 1)));
    if (portValue == ports[k]) continue;
    ports[k] = portValue;
    if (write)
      write(controller, plugin.firstSettingPort + static_cast<uint32_t>(k), sizeof(float), 0,
            &portValue);
    ++writes;
  }
  return writes;
}
