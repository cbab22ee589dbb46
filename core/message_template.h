// A message written once for a whole batch, filled from each row's columns:
// "{姓名}您好，您的包裹已到" sends "张三您好，您的包裹已到" for a row whose 姓名
// is 张三. A placeholder names a column of the header as written, letter case
// and blanks around it ignored; "{{" and "}}" stand for "{" and "}".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvexo {

// A template that cannot be read, or names a column the file does not have.
// The message says what is wrong, without a file or line in front.
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MessageTemplate {
 public:
  // text: UTF-8. Throws TemplateError on a brace that is neither a
  // placeholder's nor doubled, and on an empty placeholder.
  explicit MessageTemplate(std::string_view text);

  // Ties each placeholder to the column of the header it names. Throws
  // TemplateError naming every placeholder that names no column, with the
  // header's columns; nothing may be sent then.
  void Bind(const std::vector<std::string>& header);

  // The header's columns the placeholders use, each once, in order of use.
  const std::vector<std::size_t>& Columns() const { return columns_; }

  // Appends the message for one row to `out`; cells: the row's fields by
  // header column. Returns the first used column whose cell is empty or
  // blank (the row cannot be sent), or kNone when every cell has a text.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t Fill(const std::vector<std::string_view>& cells, std::string& out) const;

 private:
  struct Piece {
    std::string Text;        // literal text, or the placeholder's name as written
    bool Placeholder = false;
    std::size_t Column = 0;  // once bound
  };
  std::vector<Piece> pieces_;
  std::vector<std::size_t> columns_;
};

}  // namespace tarvexo
