/*
 * Turns a file's bytes, fed in pieces, into UTF-8. Decode holds the first bytes in head_ until
 * three have come (or the last call), picks the encoding from choice_ and any byte-order mark,
 * drops the mark, and from then on hands every piece straight to Convert. Convert passes UTF-8
 * through and otherwise opens one ICU converter per decoder, converts into a UTF-16 buffer and
 * re-encodes each character as UTF-8. Once problem_ is set, every later Decode returns false at
 * once.
 */
#include "core/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <utility>

#include "text/ascii.h"

namespace tarvexo {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The names ICU's converter lookup takes; they differ from EncodingName only in the case of
// gb18030.
const char* IcuName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::Gb18030: return "gb18030";
    case TextEncoding::Utf8: break;
  }
  return "UTF-8";
}

}  // namespace

std::optional<EncodingChoice> ParseEncodingChoice(std::string_view word) {
  if (text::EqualsIgnoringAsciiCase(word, "auto")) return EncodingChoice::Auto;
  if (text::EqualsIgnoringAsciiCase(word, "utf-8") || text::EqualsIgnoringAsciiCase(word, "utf8"))
    return EncodingChoice::Utf8;
  if (text::EqualsIgnoringAsciiCase(word, "utf-16") || text::EqualsIgnoringAsciiCase(word, "utf16"))
    return EncodingChoice::Utf16;
  if (text::EqualsIgnoringAsciiCase(word, "gb18030") || text::EqualsIgnoringAsciiCase(word, "gbk") ||
      text::EqualsIgnoringAsciiCase(word, "gb2312"))
    return EncodingChoice::Gb18030;
  return std::nullopt;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::Gb18030: return "GB18030";
    case TextEncoding::Utf8: break;
  }
  return "UTF-8";
}

struct TextDecoder::Converter {
  UConverter* handle = nullptr;
  UChar pendingLead = 0;  // a lead surrogate whose trail is still to come
  ~Converter() {
    if (handle) ucnv_close(handle);
  }
};

TextDecoder::TextDecoder(EncodingChoice choice) : choice_(choice) {}
TextDecoder::~TextDecoder() = default;

bool TextDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
  if (!problem_.empty()) return false;
  if (!decided_) {
    head_.append(bytes);
    // Three bytes tell every mark apart; fewer do at the end of the file.
    if (head_.size() < kUtf8Mark.size() && !last) return true;
    std::string_view rest = head_;
    const auto starts = [&rest](std::string_view mark) { return rest.substr(0, mark.size()) == mark; };
    switch (choice_) {
      case EncodingChoice::Auto:
        if (starts(kUtf16LeMark)) encoding_ = TextEncoding::Utf16Le;
        else if (starts(kUtf16BeMark)) encoding_ = TextEncoding::Utf16Be;
        else encoding_ = TextEncoding::Utf8;
        break;
      case EncodingChoice::Utf8: encoding_ = TextEncoding::Utf8; break;
      // Without a mark, the order Windows writes.
      case EncodingChoice::Utf16:
        encoding_ = starts(kUtf16BeMark) ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        break;
      case EncodingChoice::Gb18030: encoding_ = TextEncoding::Gb18030; break;
    }
    // The UTF-8 mark is dropped only when UTF-8 was chosen: under GB18030 the bytes EF BB BF go to
    // the converter as text. With auto, FF FE 41 00 gives UTF-16LE and leaves 41 00, which becomes
    // "A".
    if (encoding_ == TextEncoding::Utf8 && starts(kUtf8Mark)) rest.remove_prefix(kUtf8Mark.size());
    if (encoding_ == TextEncoding::Utf16Le && starts(kUtf16LeMark)) rest.remove_prefix(2);
    if (encoding_ == TextEncoding::Utf16Be && starts(kUtf16BeMark)) rest.remove_prefix(2);
    decided_ = true;
    // rest views head_, so it is copied before swapping head_ with an empty string frees its
    // memory.
    const std::string held = std::string(rest);
    std::string().swap(head_);
    return Convert(held, last, out);
  }
  return Convert(bytes, last, out);
}

bool TextDecoder::Convert(std::string_view bytes, bool last, std::string& out) {
  if (encoding_ == TextEncoding::Utf8) {
    out.append(bytes);
    return true;
  }
  // The converter is opened lazily and kept; if it cannot be opened, problem_ is set and the
  // decoder is spent.
  if (!converter_) {
    converter_ = std::make_unique<Converter>();
    UErrorCode err = U_ZERO_ERROR;
    converter_->handle = ucnv_open(IcuName(encoding_), &err);
    // The stop callback makes ucnv_toUnicode fail at the first illegal sequence instead of writing
    // a substitute.
    if (U_SUCCESS(err))
      ucnv_setToUCallBack(converter_->handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &err);
    if (U_FAILURE(err)) {
      problem_ = std::string("no converter for ") + EncodingName(encoding_) + ": " + u_errorName(err);
      return false;
    }
  }
  std::array<UChar, 16384> buffer;
  const char* source = bytes.data();
  const char* const sourceEnd = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = buffer.data();
    std::size_t used = 0;
    // The lead held back last round goes first, so it meets its trail from this round's bytes.
    if (converter_->pendingLead != 0) {
      *target++ = std::exchange(converter_->pendingLead, UChar(0));
    }
    UErrorCode err = U_ZERO_ERROR;
    // source advances across rounds; flushing on the last call makes the converter report a
    // sequence cut off at the end.
    ucnv_toUnicode(converter_->handle, &target, buffer.data() + buffer.size(), &source, sourceEnd,
                   nullptr, last, &err);
    used = static_cast<std::size_t>(target - buffer.data());
    // A lead surrogate at the end waits for its trail, which comes next round.
    if (used > 0 && U16_IS_LEAD(buffer[used - 1]) && !(last && err != U_BUFFER_OVERFLOW_ERROR)) {
      converter_->pendingLead = buffer[--used];
    }
    for (std::size_t i = 0; i < used;) {
      UChar32 c = 0;
      U16_NEXT(buffer.data(), i, used, c);
      std::array<std::uint8_t, 4> utf8;
      std::int32_t length = 0;
      // The converter hands out whole characters only, so nothing is left unwritten.
      [[maybe_unused]] UBool unwritten = false;
      U8_APPEND(utf8.data(), length, 4, c, unwritten);
      out.append(reinterpret_cast<const char*>(utf8.data()), static_cast<std::size_t>(length));
    }
    // The buffer filled before the input ran out: convert again from where source stopped.
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    // out already holds everything converted before the bad bytes.
    if (U_FAILURE(err)) {
      problem_ = std::string("not ") + EncodingName(encoding_);
      return false;
    }
    return true;
  }
}

}  // namespace tarvexo
