// The entry points of ov-duoscope.vst3 (GetPluginFactory and the Linux module entry and exit)
// and its plug-in factory: one class per configuration the effect's component interface,
// linked into this binary, registers (mono and stereo).
#include <travesty/factory.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Version.h"
#include "framework/plugin/AcfInterface.h"
#include "plugin/common/ModuleConfigurations.h"
#include "plugin/vst3/Utf16.h"
#include "plugin/vst3/Vst3Com.h"
#include "plugin/vst3/Vst3Plugin.h"

namespace {

using vst3_bridge::Face;

constexpr int32_t kMaxClasses = 2;
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSdkVersion = "VST 3.7";

// What sets one class apart from another; an effect configuration is matched to its kind by
// mainInputs.
struct ClassKind {
  int32_t mainInputs;
  v3_tuid classId;
  const char* nameSuffix;
  const char* subCategories;
};
// Hosts find a plug-in again by its class ID, so a changed ID makes saved projects lose it. There
// must be no more entries than kMaxClasses, which also sizes the catalogue's arrays.
constexpr ClassKind kKinds[kMaxClasses] = {
    {1, V3_ID(0x4F564453, 0x636F7065, 0x4D6F6E6F, 0x00000001), " (mono)", "Fx|Analyzer|Mono"},
    {2, V3_ID(0x4F564453, 0x636F7065, 0x53746572, 0x656F0001), " (stereo)", "Fx|Analyzer|Stereo"},
};

// The factory's classes, in the module's order of its configurations.
struct Catalogue {
  // The arrays run in parallel: one class index selects the component, table, kind and name, and
  // only the first count entries are filled.
  const AcfPluginDescription* description = nullptr;
  AcfComponentDescription components[kMaxClasses] = {};
  const AcfEffectInterface* tables[kMaxClasses] = {};
  const ClassKind* kinds[kMaxClasses] = {};
  std::string names[kMaxClasses];
  int32_t count = 0;
};

// Only the main input channels decide; outputs and side-chain are not looked at. Null means that
// the configuration is not offered as a class.
const ClassKind* KindOf(const AcfComponentDescription& c) {
  for (const ClassKind& kind : kKinds)
    if (c.numInputs == kind.mainInputs) return &kind;
  return nullptr;
}

void Fill(Catalogue& c) {
  const bridge::ModuleConfigurations& module = bridge::TheModuleConfigurations();
  c.description = module.description;
  // Configurations without a kind are passed over, so a class index can differ from the module's
  // index: inputs of 1, 4 and 2 channels would give class 0 mono and class 1 stereo. The second
  // bound keeps count within the arrays.
  for (int32_t i = 0; i < module.count && c.count < kMaxClasses; ++i) {
    const ClassKind* kind = KindOf(module.items[i].component);
    if (!kind) continue;
    const int32_t k = c.count++;
    c.components[k] = module.items[i].component;
    c.tables[k] = module.items[i].table;
    c.kinds[k] = kind;
    c.names[k] = std::string(c.description->effectName) + kind->nameSuffix;
  }
}

const Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  // The initialiser of a function's static runs once, even when threads arrive together, so the
  // catalogue is filled on the first call from whichever entry point and only read afterwards.
  static const bool filled = (Fill(catalogue), true);
  (void)filled;
  return catalogue;
}

// Cuts text that is too long, always ends it with a NUL (capacity must be at least 1) and takes
// null as empty.
void CopyText(char* to, size_t capacity, const char* text) {
  std::snprintf(to, capacity, "%s", text ? text : "");
}

// Each version's functions follow those of the version before, in the order of the VST3
// interfaces. One pointer therefore serves as any of the factory versions, which is why
// QueryInterface can answer them all with self.
struct FactoryTable {
  v3_funknown unknown;
  v3_plugin_factory v1;
  v3_plugin_factory_2 v2;
  v3_plugin_factory_3 v3;
};

// The factory lives as long as the module: its references are not counted.
v3_result QueryInterface(void* self, const v3_tuid iid, void** object);
uint32_t Ref(void*) {
  return 1;
}
uint32_t Unref(void*) {
  return 1;
}

v3_result FactoryInfo(void*, v3_factory_info* info) {
  // Works without an effect description too: the vendor is then empty.
  if (!info) return V3_INVALID_ARG;
  *info = v3_factory_info{};
  const Catalogue& c = TheCatalogue();
  CopyText(info->vendor, sizeof(info->vendor),
           c.description ? c.description->manufacturerName : "");
  info->flags = 0x10;  // texts in UTF-16
  return V3_OK;
}

int32_t ClassCount(void*) {
  return TheCatalogue().count;
}

// What every version of a class's info holds alike: its ID, cardinality and category, and from
// the second version on its flags and sub-categories. False for an index out of range.
template <class Info>
bool StartClassInfo(const Catalogue& c, int32_t index, Info* info) {
  if (!info || index < 0 || index >= c.count) return false;
  *info = Info{};
  std::memcpy(info->class_id, c.kinds[index]->classId, sizeof(v3_tuid));
  info->cardinality = 0x7FFFFFFF;
  CopyText(info->category, sizeof(info->category), kCategory);
  // Decided at compile time, since the first version of the struct has no such fields and the
  // assignments would not compile for it.
  if constexpr (requires { info->sub_categories; }) {
    info->class_flags = 0;
    CopyText(info->sub_categories, sizeof(info->sub_categories), c.kinds[index]->subCategories);
  }
  return true;
}

v3_result ClassInfo(void*, int32_t index, v3_class_info* info) {
  const Catalogue& c = TheCatalogue();
  if (!StartClassInfo(c, index, info)) return V3_INVALID_ARG;
  CopyText(info->name, sizeof(info->name), c.names[index].c_str());
  return V3_OK;
}

v3_result ClassInfo2(void*, int32_t index, v3_class_info_2* info) {
  const Catalogue& c = TheCatalogue();
  if (!StartClassInfo(c, index, info)) return V3_INVALID_ARG;
  CopyText(info->name, sizeof(info->name), c.names[index].c_str());
  CopyText(info->vendor, sizeof(info->vendor), c.description->manufacturerName);
  CopyText(info->version, sizeof(info->version), version::kString);
  CopyText(info->sdk_version, sizeof(info->sdk_version), kSdkVersion);
  return V3_OK;
}

v3_result ClassInfoUtf16(void*, int32_t index, v3_class_info_3* info) {
  using vst3_bridge::ToUtf16;
  const Catalogue& c = TheCatalogue();
  if (!StartClassInfo(c, index, info)) return V3_INVALID_ARG;
  // Capacities here are counted in 16-bit units, hence std::size; sizeof would give twice the room
  // there is.
  ToUtf16(c.names[index].c_str(), info->name, std::size(info->name));
  ToUtf16(c.description->manufacturerName, info->vendor, std::size(info->vendor));
  ToUtf16(version::kString, info->version, std::size(info->version));
  ToUtf16(kSdkVersion, info->sdk_version, std::size(info->sdk_version));
  return V3_OK;
}

// Accepts the host's context without keeping it, so no reference is taken.
v3_result SetHostContext(void*, v3_funknown**) {
  return V3_OK;
}

v3_result CreateInstance(void*, const v3_tuid classId, const v3_tuid iid, void** object) {
  if (!object) return V3_INVALID_ARG;
  *object = nullptr;
  const Catalogue& c = TheCatalogue();
  // The table and component passed on lie in the static catalogue, so they outlast the call. The
  // interface asked for is checked by Create; a class ID not in the catalogue is an invalid
  // argument.
  for (int32_t k = 0; k < c.count; ++k)
    if (v3_tuid_match(classId, c.kinds[k]->classId))
      return vst3_bridge::Vst3Plugin::Create(
          *c.tables[k], c.components[k], c.description->productId,
          static_cast<uint32_t>(c.description->latency), iid, object);
  return V3_INVALID_ARG;
}

constexpr FactoryTable kFactoryTable = {{QueryInterface, Ref, Unref},
                                        {FactoryInfo, ClassCount, ClassInfo, CreateInstance},
                                        {ClassInfo2},
                                        {ClassInfoUtf16, SetHostContext}};
// The owner stays null because none of the factory's functions looks for one: their state is the
// catalogue.
Face<void> factory = {&kFactoryTable, nullptr};

v3_result QueryInterface(void* self, const v3_tuid iid, void** object) {
  if (!object) return V3_INVALID_ARG;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_factory_iid) ||
      v3_tuid_match(iid, v3_plugin_factory_2_iid) || v3_tuid_match(iid, v3_plugin_factory_3_iid)) {
    *object = self;
    return V3_OK;
  }
  *object = nullptr;
  return V3_NO_INTERFACE;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* GetPluginFactory() {
  // Fills the catalogue if ModuleEntry has not done so; with no class to offer, the host gets no
  // factory.
  return TheCatalogue().count > 0 ? &factory : nullptr;
}

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  (void)sharedLibraryHandle;
  // False tells the host that the module failed to load, on the same condition under which
  // GetPluginFactory returns null.
  return TheCatalogue().count > 0;
}

__attribute__((visibility("default"))) bool ModuleExit() {
  return true;
}

}  // extern "C"
