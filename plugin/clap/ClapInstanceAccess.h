/*
 * A plug-in extension of the CLAP bridge's own, for tools and tests: the component interface and
 * the effect instance behind a plug-in, as get_extension(kClapExtAcfInstance) gives them. Valid
 * until the plug-in is destroyed; calls through it are host-thread calls of that interface.
 */
#pragma once

#include "framework/plugin/AcfInterface.h"

#define DUOSCOPE_CLAP_EXT_ACF_INSTANCE "com.orvale.ov-duoscope.acf-instance/1"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ClapAcfInstance {
  const AcfEffectInterface* effect; /* the table of this plug-in's configuration */
  AcfInstance* instance;            /* the effect instance the plug-in drives */
} ClapAcfInstance;

#ifdef __cplusplus
}
#endif
