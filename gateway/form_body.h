// The form body of a post: the lines of the list with their values escaped,
// each followed by "&".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvexo {

// Keeps 0-9, A-Z and a-z, sends a blank as "+" and every other byte as "%"
// and two upper-case hexadecimal digits.
std::string EncodeFormValue(std::string_view value);

// Escapes the value of every "key=value" line in place (the key never, a line
// without "=" or with nothing after it not at all) and returns the lines
// joined, with "&" after every line, the last one included.
std::string BuildFormBody(std::vector<std::string>& lines);

}  // namespace tarvexo
