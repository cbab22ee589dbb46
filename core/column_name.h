// Matching a column by name as people type it: " Mobile " in a header,
// {mobile} in a template and --number-column MOBILE all name one column.
#pragma once

#include <string>
#include <string_view>

namespace tarvexo {

// name (UTF-8) without the blanks around it and with its letter case folded
// (Unicode case folding, so "É" and "é" match too).
std::string ColumnKey(std::string_view name);

}  // namespace tarvexo
