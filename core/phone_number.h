// A batch row's number as a spreadsheet leaves it, made into what the gateway
// takes: "138 0013 8000", "138-0013-8000", "(138) 0013.8000" and full-width
// "１３８００１３８０００" all become "13800138000".
#pragma once

#include <string>
#include <string_view>

namespace tarvexo {

// Digits in a number, at the fewest and the most: shorter is no phone
// number, longer is no number the numbering plan (E.164: 15) or any national
// extension gives out.
inline constexpr std::size_t kMinNumberDigits = 3, kMaxNumberDigits = 20;

struct CleanedNumber {
  std::string Number;   // ASCII digits, perhaps after one leading "+"
  std::string Problem;  // why the number cannot be sent (UTF-8), or empty
};

// number: UTF-8 as the cell holds it. Full-width forms count as their ASCII
// forms; blanks, "-", ".", "(" and ")" are removed; a leading "+" stays. An
// empty or all-blank number cleans to an empty one without a problem: the
// send refuses it as it refuses an empty number typed in the window.
CleanedNumber CleanNumber(std::string_view number);

}  // namespace tarvexo
