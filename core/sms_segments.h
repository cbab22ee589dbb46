// How many SMS a message takes, as the network counts them (3GPP TS 23.038
// and 23.040): GSM 7-bit when every character is in the default alphabet or
// its extension table, UCS-2 otherwise. What a batch will cost is this count
// summed over its rows.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvexo {

enum class SmsCoding { Gsm7, Ucs2 };

struct SmsCount {
  SmsCoding Coding = SmsCoding::Gsm7;
  // Septets for GSM 7-bit (an extension character takes two), UTF-16 code
  // units for UCS-2 (a character outside the BMP takes two).
  std::size_t Units = 0;
  std::size_t Segments = 0;  // 0 for an empty message
};

// In one SMS, and in each part of a longer one (the rest carries the header
// that joins the parts).
inline constexpr std::size_t kGsm7Single = 160, kGsm7Part = 153;
inline constexpr std::size_t kUcs2Single = 70, kUcs2Part = 67;

// message: UTF-8, as it goes out (line breaks included). A byte sequence that
// is not UTF-8 counts as one UCS-2 unit per byte.
SmsCount CountSms(std::string_view message);

}  // namespace tarvexo
