/*
 * Parses a template once into literal and placeholder pieces, ties the placeholders to header
 * columns in Bind, then builds each row's message in Fill. Bind must run before Fill, because only
 * Bind sets each placeholder's Column and the column list that Fill checks. Fill checks every used
 * cell before writing anything, so a row that cannot be sent leaves `out` as it was.
 */
#include "core/message_template.h"

#include <algorithm>

#include "core/column_name.h"
#include "text/ascii.h"

namespace tarvexo {

MessageTemplate::MessageTemplate(std::string_view text) {
  Piece literal;
  // Adjacent literal text gathers into one piece. flush pushes it only when it is non-empty, so
  // two placeholders side by side leave no empty piece between them, and then it starts a fresh
  // literal.
  const auto flush = [&] {
    if (!literal.Text.empty()) pieces_.push_back(std::move(literal));
    literal = Piece();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "a}}b{name}" yields a literal "a}b" and then a placeholder "name". Positions in the errors
    // are i + 1, counting bytes from 1, so a UTF-8 character before the brace counts several
    // times.
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '}') {
      if (!doubled)
        throw TemplateError("the template has a \"}\" that closes no placeholder at character " +
                            std::to_string(i + 1) + "; write \"}}\" for a brace");
      literal.Text += '}';
      ++i;
      continue;
    }
    if (c != '{') {
      literal.Text += c;
      continue;
    }
    if (doubled) {
      literal.Text += '{';
      ++i;
      continue;
    }
    // Both braces are searched for, so a "{" met before any "}" fails like a missing "}": "{a{b}"
    // is refused at character 1.
    const std::size_t close = text.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || text[close] != '}')
      throw TemplateError("the template has a \"{\" without its \"}\" at character " +
                          std::to_string(i + 1) + "; write \"{{\" for a brace");
    const std::string_view name = text.substr(i + 1, close - i - 1);
    if (text::IsAllWhiteSpace(name))
      throw TemplateError("the template has an empty placeholder at character " +
                          std::to_string(i + 1) + "; put a column's name between the braces");
    flush();
    Piece placeholder;
    placeholder.Text = std::string(name);
    placeholder.Placeholder = true;
    pieces_.push_back(std::move(placeholder));
    i = close;
  }
  flush();
}

void MessageTemplate::Bind(const std::vector<std::string>& header) {
  std::vector<std::string> keys;
  keys.reserve(header.size());
  for (const std::string& name : header) keys.push_back(ColumnKey(name));
  // Unknown names are gathered rather than thrown at the first one, and each "{name}" is listed
  // once. For a header "Name, Phone", the template "{x} {phone} {x}" names only "{x}". A header
  // name that appears twice binds to its first column.
  std::string unknown;
  columns_.clear();
  for (Piece& piece : pieces_) {
    if (!piece.Placeholder) continue;
    const auto found = std::find(keys.begin(), keys.end(), ColumnKey(piece.Text));
    if (found == keys.end()) {
      const std::string named = "{" + piece.Text + "}";
      if (unknown.find(named) == std::string::npos) unknown += (unknown.empty() ? "" : ", ") + named;
      continue;
    }
    piece.Column = static_cast<std::size_t>(found - keys.begin());
    if (std::find(columns_.begin(), columns_.end(), piece.Column) == columns_.end())
      columns_.push_back(piece.Column);
  }
  if (unknown.empty()) return;
  std::string columns;
  for (const std::string& name : header) columns += (columns.empty() ? "" : ", ") + name;
  throw TemplateError("the template names " + unknown +
                      ", which the file's header does not have; its columns are: " + columns);
}

std::size_t MessageTemplate::Fill(const std::vector<std::string_view>& cells,
                                  std::string& out) const {
  for (const std::size_t column : columns_)
    if (column >= cells.size() || text::IsAllWhiteSpace(cells[column])) return column;
  for (const Piece& piece : pieces_) {
    if (piece.Placeholder)
      out += cells[piece.Column];
    else
      out += piece.Text;
  }
  return kNone;
}

}  // namespace tarvexo
