// Conversions between sample buffers and std::vector for the utility tests, so that expected
// values can be written as initialiser lists and compared with readable failure messages.
#pragma once

#include <vector>

#include "framework/base/WDL_TypedBuf.h"

inline WDL_TypedBuf<double> MakeBuf(const std::vector<double>& values) {
  WDL_TypedBuf<double> buf;
  buf.Set(values.data(), static_cast<int>(values.size()));
  return buf;
}

inline std::vector<double> ToVector(const WDL_TypedBuf<double>& buf) {
  return std::vector<double>(buf.begin(), buf.end());
}
