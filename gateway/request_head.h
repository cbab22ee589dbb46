// The head of a form post: request line, header lines in their fixed order,
// long lines folded, and the empty line that ends it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reply_memory.h"
#include "request.h"

namespace tarvexo {

// Longest header line sent unfolded.
inline constexpr std::size_t kMaxHeaderLineLength = 1024;

// A header value as it goes out: blanks and control bytes at its end dropped,
// and any CR or LF inside it removed so that one value can never become two
// lines of the head.
std::string CleanHeaderValue(std::string_view value);

// Folds a header line longer than kMaxHeaderLineLength: cut after the last
// blank, tab or comma within the limit (or the first one past it when there is
// none), never inside double quotes; the piece loses its trailing blanks and
// tabs, the rest continues on a line that begins with one blank and is folded
// again while still too long. Returns the lines, without line ends.
std::vector<std::string> FoldHeaderLine(std::string_view line);

// The whole head, every line ending with CR LF, the empty line included.
// cookie is the Cookie header's value, empty for none.
std::string ComposeRequestHead(const std::string& target, const TIdHTTPRequest& request,
                               const ReplyMemory& memory, const std::string& cookie);

}  // namespace tarvexo
