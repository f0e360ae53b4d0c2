/*
 * An interface of the VST3 bridge's own, for tools and tests: query_interface with
 * kVst3AcfInstanceIid on a plug-in gives this struct (not a counted object: it adds no
 * reference), the component interface and the effect instance behind the plug-in. Valid while
 * the plug-in lives; calls through it are host-thread calls of that interface.
 */
#pragma once

#include <travesty/base.h>

#include "framework/plugin/AcfInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Vst3AcfInstance {
  const AcfEffectInterface* effect; /* the table of this plug-in's configuration */
  AcfInstance* instance;            /* the effect instance the plug-in drives */
} Vst3AcfInstance;

#ifdef __cplusplus
}
#endif

static constexpr const v3_tuid kVst3AcfInstanceIid =
    V3_ID(0x4F564453, 0x636F7065, 0x41636649, 0x6E737431);
