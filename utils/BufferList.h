// Ordered list of sample buffers, one per channel, main channels first: how the effect, the
// engine and the restart fade pass multichannel audio.
#pragma once

#include <vector>

#include "framework/base/WDL_TypedBuf.h"

using BufferList = std::vector<WDL_TypedBuf<double>>;
