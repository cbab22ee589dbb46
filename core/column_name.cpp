/*
 * Trims Unicode white space from both ends one code point at a time, then case-folds what remains
 * and returns it as UTF-8.
 */
#include "core/column_name.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tarvexo {

std::string ColumnKey(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  std::int32_t begin = 0, end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1))))
    end = text.moveIndex32(end, -1);
  std::string key;
  icu::UnicodeString(text, begin, end - begin).foldCase().toUTF8String(key);
  return key;
}

}  // namespace tarvexo
