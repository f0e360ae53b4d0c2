/*
 * An interface of the VST3 bridge's own, for tools and tests: query_interface with
 * kVst3AcfInstanceIid on a plug-in gives its AcfInstanceAccess (not a counted object: it adds no
 * reference).
 */
#pragma once

#include <travesty/base.h>

#include "plugin/common/AcfInstanceAccess.h"

static constexpr const v3_tuid kVst3AcfInstanceIid =
    V3_ID(0x4F564453, 0x636F7065, 0x41636649, 0x6E737431);
