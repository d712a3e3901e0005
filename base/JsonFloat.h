#pragma once

// Float text of the JSON module, shared by FormatFloat64/32 and the writer, which
// appends it to its output without a string of its own per number.

#include <string>

namespace velmaro::json {

// As FormatFloat64 and FormatFloat32, appended to `out`.
void AppendFloat(std::string& out, double value, int exponentThreshold);
void AppendFloat(std::string& out, float value, int exponentThreshold);

}  // namespace velmaro::json
