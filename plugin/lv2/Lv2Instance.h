/*
 * What an LV2 UI of the bundle reaches through the instance-access feature: the plug-in's
 * LV2_Handle points to this struct, the component interface and the effect instance behind it.
 * Valid from instantiate() to cleanup(); calls through it are host-thread calls of that
 * interface, serialised with run() by the effect's own mutex.
 */
#pragma once

#include "framework/plugin/AcfInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Lv2Instance {
  const AcfEffectInterface* effect; /* the table of this plug-in's configuration */
  AcfInstance* instance;            /* the effect instance the plug-in drives */
  uint32_t firstSettingPort;        /* the port of the first analysis setting, in their order */
} Lv2Instance;

#ifdef __cplusplus
}
#endif
