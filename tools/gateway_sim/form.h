// Reading the form body that the client posts to /sdk/send. The body is
// parsed from its raw bytes: the values are code-page bytes, not UTF-8, so a
// generic URL decoder that assumes UTF-8 would not do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvexo::gateway_sim {

// One "&"-separated piece of the body, unescaped but still in code-page bytes.
struct FormField {
  std::string Key;
  std::string Value;
  bool Bare = false;  // no "=" at all, like the "dataTypestring" line
};

struct ParsedForm {
  std::vector<FormField> Fields;
  std::string Problem;  // empty when the body is well-formed

  // The first field with this key, or nullptr.
  const FormField* Find(std::string_view key) const;
};

// Undoes the client's escaping: "+" is a blank, "%XX" one byte (either letter
// case), every other byte stands for itself. Empty result on a "%" that is not
// followed by two hex digits.
std::optional<std::string> UnescapeFormText(std::string_view text);

// Splits at "&" (empty pieces, such as the one after the final "&", are
// skipped), then each piece at its first "=".
ParsedForm ParseFormBody(std::string_view body);

}  // namespace tarvexo::gateway_sim
