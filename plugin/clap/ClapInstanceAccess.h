/*
 * A plug-in extension of the CLAP bridge's own, for tools and tests: get_extension with this ID
 * gives the plug-in's AcfInstanceAccess.
 */
#pragma once

#include "plugin/common/AcfInstanceAccess.h"

#define DUOSCOPE_CLAP_EXT_ACF_INSTANCE "com.orvale.ov-duoscope.acf-instance/1"
