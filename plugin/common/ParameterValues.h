// The effect's parameters in the terms the CLAP and VST3 hosts use: whether a parameter takes
// whole values only, its plain values (its info's range) to the interface's normalized values
// and back, and a text a host typed to a plain value. Any thread the interface allows.
#pragma once

#include "framework/plugin/AcfInterface.h"

namespace bridge {

// The effect's parameters are whole numbers over whole-number ranges (enumerations and
// switches) unless their range says otherwise.
bool IsStepped(const AcfParameterInfo& info);

// plain within the range as 0 to 1, clamped; 0 for an empty range or a value that is not a
// number.
double PlainToNormalized(const AcfParameterInfo& info, double plain);
// normalized within the range, rounded to a whole number when stepped.
double NormalizedToPlain(const AcfParameterInfo& info, bool stepped, double normalized);

// A stepped parameter's text is one of its values' texts (or a whole number in its range); any
// other parameter's is a number in its range. False when text is neither.
bool TextToPlain(const AcfEffectInterface& effect, AcfInstance* instance,
                 const AcfParameterInfo& info, bool stepped, const char* text, double* plain);

}  // namespace bridge
