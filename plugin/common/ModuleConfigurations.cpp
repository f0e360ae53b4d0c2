/*
 * Starts the module, walks its registered components in order and copies the usable ones into a
 * table that is built once and then only read.
 */
#include "plugin/common/ModuleConfigurations.h"

namespace bridge {

namespace {

ModuleConfigurations Read() {
  ModuleConfigurations c;
  if (ACFStartup() != ACF_OK || ACFRegisterPlugin(&c.description) != ACF_OK) {
    // Clears whatever a failed call may have left here; count is still 0, so the table reads as
    // empty.
    c.description = nullptr;
    return c;
  }
  for (int32_t i = 0; i < c.description->numComponents && c.count < ModuleConfigurations::kMax;
       ++i) {
    const AcfComponentDescription* component = nullptr;
    const AcfEffectInterface* table = nullptr;
    if (ACFRegisterComponent(i, &component) != ACF_OK) continue;
    const int32_t width = component->numInputs;
    if ((width != 1 && width != 2) || component->numOutputs != width ||
        component->numSideChainInputs < 0 || component->numSideChainInputs > 1 ||
        ACFGetClassFactory(component->pluginId, &table) != ACF_OK)
      continue;
    bool taken = false;
    // The first component of a width wins: registered widths 2, 2, 1 give items of widths 2 and 1.
    for (int32_t j = 0; j < c.count; ++j) taken = taken || c.items[j].component.numInputs == width;
    if (!taken) c.items[c.count++] = {*component, table};
  }
  return c;
}

}  // namespace

const ModuleConfigurations& TheModuleConfigurations() {
  static const ModuleConfigurations configurations = Read();
  return configurations;
}

}  // namespace bridge
