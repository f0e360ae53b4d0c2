// What the module's entry points need from the effect they carry: its configuration, its host
// description and its factory. Implemented once, by the effect.
// Any thread; CreateEffect serialises constructions itself.
#pragma once

#include "framework/plugin/IPlugAAX.h"

const IPlugConfig& GetEffectConfig();
const AAXDescription& GetEffectAAXDescription();

// Builds a new effect under a process-wide lock; nullptr when none could be made.
IPlugAAX* CreateEffect() noexcept;
