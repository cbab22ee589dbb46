// Whether bytes are well-formed UTF-8, for inputs of any size.
#pragma once

#include <string_view>

namespace tarvexo::text {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. Eight ASCII bytes are
// skipped at a time: most lists and messages are mostly ASCII.
bool IsValidUtf8(std::string_view bytes);

}  // namespace tarvexo::text
