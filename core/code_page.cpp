#include "core/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace tarvexo {

namespace {

// ICU's own substitution skips "default ignorable" characters such as U+00AD,
// U+200B and U+FEFF without a trace; the Windows conversion writes the default
// character for them like for any other character it cannot represent.
void WriteQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                       UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

UConverter* OpenConverter(int number) {
  if (number <= 0) return nullptr;
  const std::string digits = std::to_string(number);
  for (const char* prefix : {"windows-", "ibm-", "cp"}) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open((prefix + digits).c_str(), &err);
    if (U_SUCCESS(err) && converter != nullptr) return converter;
  }
  return nullptr;
}

}  // namespace

struct CodePage::Impl {
  int number = 0;
  // A converter keeps state between calls, so calls on one code page take turns.
  std::mutex mutex;
  UConverter* converter = nullptr;
  std::array<bool, 256> leadBytes{};

  ~Impl() {
    if (converter != nullptr) ucnv_close(converter);
  }
};

CodePage::CodePage(int number) : impl_(std::make_unique<Impl>()) {
  impl_->number = number;
  impl_->converter = OpenConverter(number);
  if (impl_->converter == nullptr)
    throw std::invalid_argument("no converter for code page " + std::to_string(number));

  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(impl_->converter, WriteQuestionMark, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err))
    throw std::invalid_argument("code page " + std::to_string(number) + ": " + u_errorName(err));

  // Only multi-byte converters have starters; the others report an error and
  // have no lead bytes, as on Windows.
  UBool starters[256] = {};
  err = U_ZERO_ERROR;
  ucnv_getStarters(impl_->converter, starters, &err);
  if (U_SUCCESS(err))
    for (int b = 0x80; b < 256; ++b) impl_->leadBytes[b] = starters[b] != 0;
}

CodePage::~CodePage() = default;
CodePage::CodePage(CodePage&&) noexcept = default;
CodePage& CodePage::operator=(CodePage&&) noexcept = default;

int CodePage::Number() const { return impl_->number; }

std::string CodePage::FromUnicode(std::u16string_view text) const {
  if (text.empty()) return {};
  std::lock_guard lock(impl_->mutex);
  UConverter* converter = impl_->converter;
  ucnv_resetFromUnicode(converter);
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  UErrorCode err = U_ZERO_ERROR;
  const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, source, length, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  err = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  ucnv_fromUChars(converter, out.data(), needed, source, length, &err);
  return out;
}

std::u16string CodePage::ToUnicode(std::string_view bytes) const {
  if (bytes.empty()) return {};
  std::lock_guard lock(impl_->mutex);
  UConverter* converter = impl_->converter;
  ucnv_resetToUnicode(converter);
  const auto length = static_cast<int32_t>(bytes.size());
  UErrorCode err = U_ZERO_ERROR;
  const int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes.data(), length, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  err = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), needed, bytes.data(), length,
                &err);
  return out;
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  if (utf8.empty()) return {};
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t needed = 0;
  UErrorCode err = U_ZERO_ERROR;
  // Malformed input becomes U+FFFD, which no ANSI code page holds: "?".
  u_strFromUTF8WithSub(nullptr, 0, &needed, utf8.data(), length, 0xFFFD, nullptr, &err);
  std::u16string wide(static_cast<std::size_t>(needed), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), needed, &needed, utf8.data(),
                       length, 0xFFFD, nullptr, &err);
  return FromUnicode(wide);
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  const std::u16string wide = ToUnicode(bytes);
  if (wide.empty()) return {};
  const auto* source = reinterpret_cast<const UChar*>(wide.data());
  const auto length = static_cast<int32_t>(wide.size());
  int32_t needed = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &needed, source, length, 0xFFFD, nullptr, &err);
  std::string out(static_cast<std::size_t>(needed), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), needed, &needed, source, length, 0xFFFD, nullptr, &err);
  return out;
}

bool CodePage::IsLeadByte(unsigned char byte) const { return impl_->leadBytes[byte]; }

bool CodePage::KeepsAscii() const {
  // IBM's PC code pages swap a few other control characters (0x1A, 0x1C,
  // 0x7F); nothing here relies on those, so only these are asked for.
  std::string run = "\t\n\r";
  for (char c = 0x20; c < 0x7F; ++c) run += c;
  const std::u16string wide(run.begin(), run.end());
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (FromUnicode(wide.substr(i, 1)) != run.substr(i, 1)) return false;
    if (ToUnicode(run.substr(i, 1)) != wide.substr(i, 1)) return false;
  }
  // A stateful converter passes one character at a time but not a run.
  return FromUnicode(wide) == run && ToUnicode(run) == wide;
}

}  // namespace tarvexo
