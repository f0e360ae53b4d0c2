// The CLAP entry of ov-duoscope.clap and its plug-in factory: one plug-in per configuration the
// effect's component interface, linked into this binary, registers (mono and stereo).
#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Version.h"
#include "framework/plugin/AcfInterface.h"
#include "plugin/clap/ClapPlugin.h"
#include "plugin/common/ModuleConfigurations.h"

namespace {

// Sizes the arrays in Catalogue and kKinds alike, and stops the first loop in Fill, so it must
// grow together with the rows of kKinds.
constexpr uint32_t kMaxPlugins = 2;

struct PluginKind {
  int32_t mainInputs;
  const char* idSuffix;
  const char* nameSuffix;
  const char* channelFeature;
};
constexpr PluginKind kKinds[kMaxPlugins] = {
    {1, ".mono", " (mono)", CLAP_PLUGIN_FEATURE_MONO},
    {2, ".stereo", " (stereo)", CLAP_PLUGIN_FEATURE_STEREO},
};

// The factory's plug-ins, in the module's order of its configurations.
struct Catalogue {
  const AcfPluginDescription* description = nullptr;
  AcfComponentDescription components[kMaxPlugins] = {};
  const AcfEffectInterface* tables[kMaxPlugins] = {};
  std::string ids[kMaxPlugins];
  std::string names[kMaxPlugins];
  const char* features[kMaxPlugins][4] = {};
  clap_plugin_descriptor_t descriptors[kMaxPlugins] = {};
  uint32_t count = 0;
};

// Matches on the main input width alone: 1 gives the mono row, 2 the stereo row, and another width
// gives null, which makes Fill leave that configuration out.
const PluginKind* KindOf(const AcfComponentDescription& c) {
  for (const PluginKind& kind : kKinds)
    if (c.numInputs == kind.mainInputs) return &kind;
  return nullptr;
}

// Filled in place, once: the descriptors point into the catalogue's own strings and lists.
void Fill(Catalogue& c) {
  const bridge::ModuleConfigurations& module = bridge::TheModuleConfigurations();
  c.description = module.description;
  // Skipped configurations take no slot, so k counts accepted ones and can lag behind i: with
  // widths 4, 1, 2 the mono plug-in lands in slot 0 and the stereo one in slot 1. With no
  // configurations count stays 0 and the description is never dereferenced.
  for (int32_t i = 0; i < module.count && c.count < kMaxPlugins; ++i) {
    const PluginKind* kind = KindOf(module.items[i].component);
    if (!kind) continue;
    const uint32_t k = c.count++;
    c.components[k] = module.items[i].component;
    c.tables[k] = module.items[i].table;
    c.ids[k] = std::string(c.description->effectIdentifier) + kind->idSuffix;
    c.names[k] = std::string(c.description->effectName) + kind->nameSuffix;
    c.features[k][0] = CLAP_PLUGIN_FEATURE_AUDIO_EFFECT;
    c.features[k][1] = CLAP_PLUGIN_FEATURE_ANALYZER;
    c.features[k][2] = kind->channelFeature;
    // The feature list has no length field; the host reads on until this null.
    c.features[k][3] = nullptr;
  }
  // Runs after the names and IDs are final, because c_str() pointers would go stale if a string
  // were assigned again.
  for (uint32_t k = 0; k < c.count; ++k) {
    clap_plugin_descriptor_t& d = c.descriptors[k];
    d.clap_version = CLAP_VERSION;
    d.id = c.ids[k].c_str();
    d.name = c.names[k].c_str();
    d.vendor = c.description->manufacturerName;
    d.url = "";
    d.manual_url = "";
    d.support_url = "";
    d.version = version::kString;
    d.description = "Spectra of the main input and the side-chain, and their difference";
    d.features = c.features[k];
  }
}

// The catalogue is filled where it stays. A returned copy would carry descriptors that still point
// into the strings of the object it was copied from. The static initialisers run once, even when
// several threads make the first call.
const Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  static const bool filled = (Fill(catalogue), true);
  (void)filled;
  return catalogue;
}

uint32_t PluginCount(const clap_plugin_factory_t* factory) {
  (void)factory;
  return TheCatalogue().count;
}

const clap_plugin_descriptor_t* PluginDescriptor(const clap_plugin_factory_t* factory,
                                                 uint32_t index) {
  (void)factory;
  const Catalogue& c = TheCatalogue();
  return index < c.count ? &c.descriptors[index] : nullptr;
}

const clap_plugin_t* CreatePlugin(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                  const char* pluginId) {
  (void)factory;
  // get_extension is required here because the plug-in later calls it without a check, whereas
  // request_callback is tested at each use.
  if (!host || !pluginId || !clap_version_is_compatible(host->clap_version) || !host->get_extension)
    return nullptr;
  const Catalogue& c = TheCatalogue();
  for (uint32_t k = 0; k < c.count; ++k)
    if (std::strcmp(pluginId, c.descriptors[k].id) == 0)
      return clap_bridge::ClapPlugin::Create(host, &c.descriptors[k], *c.tables[k], c.components[k],
                                             c.description->productId,
                                             static_cast<uint32_t>(c.description->latency));
  // An ID that matches no descriptor yields null, as does a failure inside Create.
  return nullptr;
}

constexpr clap_plugin_factory_t kFactory = {PluginCount, PluginDescriptor, CreatePlugin};

bool EntryInit(const char* pluginPath) {
  (void)pluginPath;
  // Usually the first call to build the catalogue. Without a usable configuration it returns
  // false, so the host sees a failed load instead of an empty factory.
  return TheCatalogue().count > 0;
}

void EntryDeinit() {}

const void* EntryFactory(const char* factoryId) {
  return factoryId && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, EntryInit,
                                                               EntryDeinit, EntryFactory};
