/*
 * What the CLAP and VST3 bridges give tools and tests through an extension of their own: the
 * component interface and the effect instance behind a plug-in. Valid while the plug-in lives;
 * calls through it are host-thread calls of that interface.
 */
#pragma once

#include "framework/plugin/AcfInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AcfInstanceAccess {
  const AcfEffectInterface* effect; /* the table of this plug-in's configuration */
  AcfInstance* instance;            /* the effect instance the plug-in drives */
} AcfInstanceAccess;

#ifdef __cplusplus
}
#endif
