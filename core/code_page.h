// Conversion between Unicode and the configured ANSI code page (default 936),
// behaving as the Windows code page does: characters it cannot represent
// become "?".
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvexo {

// One instance serves one thread at a time. The ICU converter inside keeps
// conversion state between calls, even through the const members, so
// clients that run in parallel threads each need a CodePage of their own.
class CodePage {
 public:
  // Throws std::invalid_argument when no converter exists for the number.
  explicit CodePage(int number = 936);
  ~CodePage();
  CodePage(CodePage&&) noexcept;
  CodePage& operator=(CodePage&&) noexcept;

  int Number() const;

  std::string FromUnicode(std::u16string_view text) const;
  std::u16string ToUnicode(std::string_view bytes) const;
  std::string FromUtf8(std::string_view utf8) const;
  std::string ToUtf8(std::string_view bytes) const;

  // Whether the byte starts a double-byte character.
  bool IsLeadByte(unsigned char byte) const;

  // Whether TAB, LF, CR and the printable ASCII characters are single bytes
  // of their own value, alone and in a run. The form body, trimming and the
  // result line rely on it; UTF-16, UTF-7 and EBCDIC break it.
  bool KeepsAscii() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo
