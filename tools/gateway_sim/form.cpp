/*
 * Splits a posted body into fields and undoes their percent and plus escaping byte by byte, with
 * no character-set decoding, so the values stay in the client's code page.
 */
#include "tools/gateway_sim/form.h"

#include "text/hex.h"

namespace tarvexo::gateway_sim {

const FormField* ParsedForm::Find(std::string_view key) const {
  for (const FormField& field : Fields) {
    if (field.Key == key) return &field;
  }
  return nullptr;
}

std::optional<std::string> UnescapeFormText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // This needs the "%" and two more bytes: in "ab%4", with i = 2, only 4 - 2 = 2 bytes are
      // left, so it fails.
      if (text.size() - i < 3) return std::nullopt;
      const int high = text::HexDigitValue(text[i + 1]);
      const int low = text::HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For example, "%7e" gives 7 * 16 + 14 = 126.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

ParsedForm ParseFormBody(std::string_view body) {
  ParsedForm form;
  std::size_t start = 0;
  // The "<=" lets an empty body run once, giving one empty piece and so no fields and no problem.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view piece = body.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;

    const std::size_t equals = piece.find('=');
    const std::string_view rawKey = piece.substr(0, equals);
    const std::string_view rawValue =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    std::optional<std::string> key = UnescapeFormText(rawKey);
    std::optional<std::string> value = UnescapeFormText(rawValue);
    if (!key || !value) {
      // The first bad piece ends parsing. The fields before it stay in form, and the message
      // quotes the still-escaped key.
      form.Problem = "bad escape in \"" + std::string(rawKey) + "\"";
      return form;
    }
    form.Fields.push_back({std::move(*key), std::move(*value), equals == std::string_view::npos});
  }
  return form;
}

}  // namespace tarvexo::gateway_sim
