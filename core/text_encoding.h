// The encodings lists come in: UTF-8 (what we write), UTF-16 with a
// byte-order mark (what a spreadsheet's "Unicode text" is), and GB18030, which
// covers GBK and GB2312 (what a spreadsheet on a Chinese Windows saves as
// CSV). A file's bytes, fed in pieces, come out as UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvexo {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Gb18030 };

// What the user asked for: auto lets a byte-order mark decide, and takes a
// file without one as UTF-8.
enum class EncodingChoice { Auto, Utf8, Utf16, Gb18030 };

// "auto", "utf-8", "utf-16", "gb18030" (also "utf8", "gbk" and "gb2312"),
// any letter case.
std::optional<EncodingChoice> ParseEncodingChoice(std::string_view word);
// "UTF-8", "UTF-16LE", "UTF-16BE", "GB18030".
const char* EncodingName(TextEncoding encoding);

class TextDecoder {
 public:
  explicit TextDecoder(EncodingChoice choice);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Appends the UTF-8 of the next bytes to `out`; last: no bytes follow. A
  // byte-order mark is dropped. UTF-8 passes unchanged and unchecked (its
  // reader checks it, line by line). Returns false at bytes that are not of
  // the encoding: `out` then ends where they begin, Problem() says what is
  // wrong, and the decoder is spent.
  bool Decode(std::string_view bytes, bool last, std::string& out);

  // The encoding in use: known once the first bytes (or the last call) came.
  TextEncoding Encoding() const { return encoding_; }
  bool Decided() const { return decided_; }
  const std::string& Problem() const { return problem_; }

 private:
  bool Convert(std::string_view bytes, bool last, std::string& out);

  EncodingChoice choice_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool decided_ = false;
  std::string head_;  // the first bytes, held until the byte-order mark is known
  struct Converter;
  std::unique_ptr<Converter> converter_;
  std::string problem_;
};

}  // namespace tarvexo
