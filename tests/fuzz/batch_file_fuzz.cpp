// The batch file check, two ways. Raw: any bytes as a file, in any encoding
// and with or without a template, checked whole and again in pieces, which
// must agree; rows start on strictly rising lines, their texts are UTF-8, a
// number that is sent is digits with at most a leading "+", a fault names a
// line, and the digest is OpenSSL's SHA-256 of the bytes. Written: a table of
// texts written out as CSV with random quoting, separators, line ends, blank
// lines, byte-order mark and encoding must read back as the same texts on the
// lines written, and a template must fill them in.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_file.h"
#include "core/phone_number.h"

namespace {

using namespace tarvexo;

// A failed condition aborts the process, which is how both libFuzzer and the replay runner learn
// of a finding.
void Require(bool condition) {
  if (!condition) std::abort();
}

// The raw number and message cells sit beside what the check made of them, so one comparison
// covers both the reading of the CSV and the number check.
struct Row {
  std::size_t line;
  std::string numberCell, messageCell;  // as the file holds them
  std::string number, message, refusal;  // as the check makes them
  bool operator==(const Row&) const = default;
};

// A file yields either rows with a digest or a fault; faultLine stays 0 when the fault names no
// line.
struct Outcome {
  std::vector<Row> rows;
  std::string sha256;
  std::string fault;  // empty when the file passed
  std::size_t faultLine = 0;
  bool operator==(const Outcome&) const = default;
};

// Feeds the bytes in slices of `piece` bytes and then calls Finish; a BatchFileError is kept in
// the outcome instead of rows. KeepAllColumns is forced on so Cells(i) holds every column and the
// number and message cells can be picked by index.
Outcome Check(std::string_view bytes, std::size_t piece, BatchOptions options) {
  options.KeepAllColumns = true;
  Outcome outcome;
  try {
    BatchFileReader reader("batch.csv", options);
    // The last slice is clipped by substr: 10 bytes with piece 4 feed [0,4), [4,8) and [8,10).
    // Empty input feeds nothing. A piece of 0 would never advance, so callers pass at least 1.
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(bytes.substr(at, piece));
    const BatchFile file = reader.Finish();
    for (std::size_t i = 0; i < file.RowCount(); ++i) {
      const BatchRow row = file.Row(i);
      const std::vector<std::string_view> cells = file.Cells(i);
      // Without a message column the message cell is recorded as empty.
      const std::string messageCell =
          file.MessageColumn() ? std::string(cells[*file.MessageColumn()]) : std::string();
      outcome.rows.push_back({row.Line, std::string(cells[file.NumberColumn()]), messageCell,
                              std::string(row.Number), row.Message, std::string(row.Refusal)});
    }
    outcome.sha256 = file.Sha256();
  } catch (const BatchFileError& e) {
    outcome.fault = e.what();
    outcome.faultLine = e.Line;
  }
  return outcome;
}

// Strict UTF-8, written out independently of the checker's decoder.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t c;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) length = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, c = b & 0x07;
    else return false;
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // This rejects overlong three- and four-byte forms, values above U+10FFFF and surrogates. For
    // example, E0 80 80 decodes to 0, which is below 0x800, so it fails.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// What a number that is sent may look like.
bool IsCleanNumber(std::string_view number) {
  // Only one leading "+" is dropped, and it does not count toward the digits: "+8613800138000" has
  // 13. A lone "+" leaves no digits and fails the minimum.
  if (number.starts_with('+')) number.remove_prefix(1);
  return number.size() >= kMinNumberDigits && number.size() <= kMaxNumberDigits &&
         number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gives 64 lowercase hex characters, high nibble first, so the byte 0xA7 becomes "a7".
std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) out += {kDigits[b >> 4], kDigits[b & 0x0F]};
  return out;
}

void CheckRaw(std::string_view bytes, std::size_t piece, const BatchOptions& options) {
  // A piece one byte longer than the input makes a single Feed of everything, or none when the
  // input is empty. The piecewise outcome must equal it exactly, fault text and fault line
  // included.
  const Outcome whole = Check(bytes, bytes.size() + 1, options);
  Require(Check(bytes, piece, options) == whole);
  if (!whole.fault.empty()) {
    // A fault of the template names no line; every other fault does.
    if (whole.faultLine == 0) Require(whole.fault.starts_with("batch.csv: "));
    else Require(whole.fault.starts_with("batch.csv:" + std::to_string(whole.faultLine) + ": "));
    return;
  }
  Require(whole.sha256 == Sha256Hex(bytes));
  std::size_t previous = 1;  // the header's line at the least
  for (const Row& row : whole.rows) {
    Require(row.line > previous);
    Require(IsUtf8(row.number) && IsUtf8(row.message) && IsUtf8(row.numberCell));
    // Each row either carries a refusal or has a clean number.
    Require(!row.refusal.empty() || IsCleanNumber(row.number));
    previous = row.line;
  }
}

// Texts drawn from ASCII, the characters CSV treats specially, and a few
// multi-byte ones; without line breaks when the file's lines end in CR.
std::string Text(FuzzedDataProvider& input, bool breaks) {
  static const std::string_view kPieces[] = {"a", "1", " ", "\t", ",", ";", "\"", "é",
                                             "你", "\xF0\x9F\x98\x80", "+", "number", "{", "1381"};
  static const std::string_view kBreaks[] = {"\n", "\r\n", "\r"};
  std::string text;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < count; ++i)
    text += breaks && input.ConsumeIntegralInRange(0, 5) == 0 ? input.PickValueInArray(kBreaks)
                                                             : input.PickValueInArray(kPieces);
  return text;
}

// Writes a field so that it reads back exactly: quoted when it must be, at
// random otherwise.
std::string Field(FuzzedDataProvider& input, std::string_view text, char separator) {
  // At the ends of a field, a space, a CR, or a tab that is not the separator counts as blank.
  const auto blank = [separator](char c) {
    return c == ' ' || c == '\r' || (c == '\t' && separator != '\t');
  };
  // Quoting is forced for a quote, a line break, the separator, or a blank at either end.
  // Otherwise ConsumeBool chooses, and a false draw quotes too.
  const bool must = text.find_first_of("\"\n\r") != std::string_view::npos ||
                    text.find(separator) != std::string_view::npos ||
                    (!text.empty() && (blank(text.front()) || blank(text.back())));
  if (!must && !input.ConsumeBool()) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // Quotes inside are doubled: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The input is taken to be valid UTF-8, since it is built only from the fixed pieces. The output
// starts with FE FF for big-endian or FF FE for little-endian.
std::string Utf16(std::string_view utf8, bool big) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask 0xFF >> (length + 1) keeps the lead's payload bits: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four.
    std::uint32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += length;
    // Values above the basic plane become a surrogate pair. For U+1F600, 0x1F600 - 0x10000 =
    // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

// An empty text counts as blank.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void CheckWritten(FuzzedDataProvider& input) {
  // Builds a file whose cells and lines are known, then requires the checker to pass it and give
  // back the same cells on the same lines.
  const std::size_t columns = input.ConsumeIntegralInRange<std::size_t>(2, 4);
  const std::size_t numberColumn = input.ConsumeIntegralInRange<std::size_t>(0, columns - 1);
  // The message column is drawn from columns - 1 values and shifted past the number column, so the
  // two always differ. With 3 columns and the number in column 1, a draw of 1 becomes 2 and a draw
  // of 0 stays 0.
  std::size_t messageColumn = input.ConsumeIntegralInRange<std::size_t>(0, columns - 2);
  if (messageColumn >= numberColumn) ++messageColumn;
  static const std::string_view kLineEnds[] = {"\n", "\r\n", "\r"};
  const std::string lineEnd(input.PickValueInArray(kLineEnds));
  const bool crLines = lineEnd == "\r";
  static const char kSeparators[] = {',', ';', '\t'};
  const char separator = input.PickValueInArray(kSeparators);
  const bool templated = input.ConsumeBool();
  const int encoding = input.ConsumeIntegralInRange(0, 2);  // UTF-8, UTF-16LE, UTF-16BE

  // The UTF-8 byte-order mark is drawn only for UTF-8, because Utf16 writes its own.
  std::string file = encoding == 0 && input.ConsumeBool() ? "\xEF\xBB\xBF" : "";
  // Holds the 1-based number of the line written next. Blank lines add 0 to 2 to it.
  std::size_t line = 1;
  const auto blankLines = [&] {
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 2); n > 0; --n)
      file += lineEnd, ++line;
  };
  const auto writeRow = [&](const std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) file += separator;
      const std::string field = Field(input, fields[c], separator);
      file += field;
      // Only '\n' inside a field adds a line, so "\r\n" counts as one and a lone "\r" counts as
      // none.
      line += static_cast<std::size_t>(std::count(field.begin(), field.end(), '\n'));
    }
    file += lineEnd;
    ++line;
  };

  blankLines();
  // Columns other than number and message are all named "note". Since the file must pass, every
  // listed header spelling, with its case, spaces or Chinese, must be found as its column.
  std::vector<std::string> header(columns, "note");
  static const std::string_view kNumberNames[] = {"number", "Mobile", " 手机号码 ", "电话"};
  static const std::string_view kMessageNames[] = {"message", "CONTENT", "内容", " text"};
  header[numberColumn] = input.PickValueInArray(kNumberNames);
  header[messageColumn] = input.PickValueInArray(kMessageNames);
  writeRow(header);

  std::vector<std::pair<std::size_t, std::vector<std::string>>> written;
  const std::size_t rows = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  // Row writing stops early once the fuzzer's input is used up.
  for (std::size_t r = 0; r < rows && input.remaining_bytes() > 0; ++r) {
    blankLines();
    std::vector<std::string> fields(columns);
    for (auto& field : fields) field = Text(input, !crLines);
    // Each row's start line is recorded before writeRow advances the count.
    written.emplace_back(line, fields);
    writeRow(fields);
  }
  // Sometimes the final line end is dropped, and the file must then read the same.
  if (input.ConsumeBool() && file.ends_with(lineEnd)) file.resize(file.size() - lineEnd.size());
  // The UTF-16 conversion covers the whole file, header and blank lines included.
  if (encoding != 0) file = Utf16(file, encoding == 2);

  BatchOptions options;
  // The template uses the message header exactly as written, spaces included, such as "<{ text}>".
  if (templated) options.Template = "<{" + std::string(header[messageColumn]) + "}>";
  const Outcome outcome = Check(file, input.ConsumeIntegralInRange<std::size_t>(1, 16), options);
  Require(outcome.fault.empty());
  Require(outcome.rows.size() == written.size());
  for (std::size_t r = 0; r < written.size(); ++r) {
    const Row& row = outcome.rows[r];
    const std::vector<std::string>& fields = written[r].second;
    Require(row.line == written[r].first);
    Require(row.numberCell == fields[numberColumn]);
    if (templated) {
      // For a blank message cell, the filled message is not checked.
      if (!IsBlank(fields[messageColumn])) Require(row.message == "<" + fields[messageColumn] + ">");
    } else {
      Require(row.messageCell == fields[messageColumn] && row.message == fields[messageColumn]);
    }
    Require(!row.refusal.empty() || IsCleanNumber(row.number));
  }
}

}  // namespace

// Inputs shorter than 2 bytes are skipped. When bit 0 of the first byte is set, the remaining
// bytes drive CheckWritten.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (data[0] & 1) {
    FuzzedDataProvider input(data + 1, size - 1);
    CheckWritten(input);
    return 0;
  }
  // Gives pieces of 1 to 128 bytes: a first byte of 0x0A gives 5 + 1 = 6.
  const std::size_t piece = (data[0] >> 1) + 1;
  BatchOptions options;
  static const EncodingChoice kChoices[] = {EncodingChoice::Auto, EncodingChoice::Utf8,
                                            EncodingChoice::Utf16, EncodingChoice::Gb18030};
  options.Encoding = kChoices[data[1] & 3];
  if (data[1] & 4) options.Template = "{message}:{number}";
  // When bit 3 is set, it overrides the template chosen by bit 2.
  if (data[1] & 8) options.Template = "{{{note}";
  options.SkipDuplicates = (data[1] & 16) != 0;
  static const char kSeparators[] = {0, ',', ';', '\t'};
  options.Separator = kSeparators[(data[1] >> 5) & 3];
  // The file is every byte after the two option bytes.
  CheckRaw(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), piece, options);
  return 0;
}
