// One parameter of the effect's parameter list: kind, value, range, default and texts, with
// the conversions to and from the host's normalised 0-to-1 scale.
// Any thread; the owning effect's mutex guards the values.
#pragma once

#include <string>
#include <vector>

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeInt = 2, kTypeDouble = 4 };
  static constexpr int kMaxTextLength = 32;

  // Sets the kind to integer if it is none; value := default; maximum := max(max, min + 1).
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue,
               const char* label = "", const char* group = "");

  // Clamped into [min, max], not rounded to the step. A non-number becomes the default.
  void Set(double v);
  void SetNormalized(double normalized);
  double Value() const { return value; }
  int Int() const { return static_cast<int>(value); }
  double GetNormalized() const { return GetNormalized(value); }
  double GetNormalized(double nonNormalized) const;
  double GetNonNormalized(double normalized) const;

  // The framework's parameter whole: ranges, texts and flags, some unused by this effect.
  EParamType Type() const { return type; }
  double GetMin() const { return minValue; }
  double GetMax() const { return maxValue; }
  double GetStep() const { return step; }
  double GetShape() const { return shape; }
  double GetDefault() const { return defaultValue; }
  int GetPrecision() const { return displayPrecision; }
  const char* GetNameForHost() const { return name.c_str(); }
  const char* GetLabel() const { return label.c_str(); }
  const char* GetGroup() const { return group.c_str(); }
  bool GetNegateDisplay() const { return negateDisplay; }
  void SetNegateDisplay(bool negate) { negateDisplay = negate; }
  bool GetCanAutomate() const { return canAutomate; }
  void SetCanAutomate(bool can) { canAutomate = can; }
  bool GetIgnoreHostChanges() const { return ignoreHostChanges; }
  void SetIgnoreHostChanges(bool ignore) { ignoreHostChanges = ignore; }
  void SetDisplayText(int value, const char* text);
  // The display text for an exact value, or nullptr.
  const char* GetDisplayText(int value) const;

 private:
  static std::string Truncated(const char* text);

  EParamType type = kTypeNone;
  double value = 0.0;
  double minValue = 0.0;
  double maxValue = 1.0;
  double step = 1.0;
  double shape = 1.0;
  double defaultValue = 0.0;
  int displayPrecision = 0;
  std::string name;
  std::string label;
  std::string group;
  bool negateDisplay = false;
  bool canAutomate = true;
  bool ignoreHostChanges = false;
  std::vector<std::pair<int, std::string>> displayTexts;
};
