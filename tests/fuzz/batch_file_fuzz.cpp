// The batch file check, two ways. Raw: any bytes as a file, checked whole and
// again in pieces, which must agree; rows start on strictly rising lines
// within the file, their texts are UTF-8, a fault names a line of the file,
// and the digest is OpenSSL's SHA-256 of the bytes. Written: a table of
// texts written out as CSV with random quoting, line ends, blank lines and
// byte-order mark must read back as the same texts on the lines written.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/send/batch_file.h"

namespace {

using namespace tarvexo::sms_send;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Row {
  std::size_t line;
  std::string number, message;
  bool operator==(const Row&) const = default;
};

struct Outcome {
  std::vector<Row> rows;
  std::string sha256;
  std::string fault;  // empty when the file passed
  std::size_t faultLine = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Check(std::string_view bytes, std::size_t piece) {
  Outcome outcome;
  try {
    BatchFileReader reader("batch.csv");
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(bytes.substr(at, piece));
    const BatchFile file = reader.Finish();
    for (std::size_t i = 0; i < file.RowCount(); ++i) {
      const BatchRow row = file.Row(i);
      outcome.rows.push_back({row.Line, std::string(row.Number), std::string(row.Message)});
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
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) out += {kDigits[b >> 4], kDigits[b & 0x0F]};
  return out;
}

void CheckRaw(std::string_view bytes, std::size_t piece) {
  const Outcome whole = Check(bytes, bytes.size() + 1);
  Require(Check(bytes, piece) == whole);
  const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  if (!whole.fault.empty()) {
    Require(whole.faultLine >= 1 && whole.faultLine <= lines);
    Require(whole.fault.starts_with("batch.csv:" + std::to_string(whole.faultLine) + ": "));
    return;
  }
  Require(whole.sha256 == Sha256Hex(bytes));
  std::size_t previous = 1;  // the header's line at the least
  for (const Row& row : whole.rows) {
    Require(row.line > previous && row.line <= lines);
    Require(IsUtf8(row.number) && IsUtf8(row.message));
    previous = row.line;
  }
}

// Texts drawn from ASCII, the characters CSV treats specially, and a few
// multi-byte ones.
std::string Text(FuzzedDataProvider& input) {
  static const std::string_view kPieces[] = {"a", "1", " ", "\t", ",", "\"", "\n", "\r\n", "\r",
                                             "é", "你", "\xF0\x9F\x98\x80", "+", "number"};
  std::string text;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < count; ++i) text += input.PickValueInArray(kPieces);
  return text;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Writes a field so that it reads back exactly: quoted when it must be, at
// random otherwise.
std::string Field(FuzzedDataProvider& input, std::string_view text) {
  const bool must = text.find_first_of(",\"\n\r") != std::string_view::npos ||
                    (!text.empty() && (IsBlankByte(text.front()) || IsBlankByte(text.back())));
  if (!must && !input.ConsumeBool()) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void CheckWritten(FuzzedDataProvider& input) {
  const std::size_t columns = input.ConsumeIntegralInRange<std::size_t>(2, 4);
  const std::size_t numberColumn = input.ConsumeIntegralInRange<std::size_t>(0, columns - 1);
  std::size_t messageColumn = input.ConsumeIntegralInRange<std::size_t>(0, columns - 2);
  if (messageColumn >= numberColumn) ++messageColumn;
  const bool crLf = input.ConsumeBool();
  const std::string lineEnd = crLf ? "\r\n" : "\n";

  std::string file = input.ConsumeBool() ? "\xEF\xBB\xBF" : "";
  std::size_t line = 1;
  const auto blankLines = [&] {
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 2); n > 0; --n)
      file += lineEnd, ++line;
  };
  const auto writeRow = [&](const std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) file += ',';
      const std::string field = Field(input, fields[c]);
      file += field;
      line += static_cast<std::size_t>(std::count(field.begin(), field.end(), '\n'));
    }
    file += lineEnd;
    ++line;
  };

  blankLines();
  std::vector<std::string> header(columns, "note");
  header[numberColumn] = input.ConsumeBool() ? "Number" : "number";
  header[messageColumn] = input.ConsumeBool() ? "MESSAGE" : "message";
  writeRow(header);

  std::vector<Row> expected;
  const std::size_t rows = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t r = 0; r < rows && input.remaining_bytes() > 0; ++r) {
    blankLines();
    std::vector<std::string> fields(columns);
    for (auto& field : fields) field = Text(input);
    expected.push_back({line, fields[numberColumn], fields[messageColumn]});
    writeRow(fields);
  }
  if (input.ConsumeBool() && file.ends_with(lineEnd)) file.resize(file.size() - lineEnd.size());

  const Outcome outcome = Check(file, input.ConsumeIntegralInRange<std::size_t>(1, 16));
  Require(outcome.fault.empty());
  Require(outcome.rows == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    FuzzedDataProvider input(data + 1, size - 1);
    CheckWritten(input);
  } else {
    const std::size_t piece = (data[0] >> 1) + 1;
    CheckRaw(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  }
  return 0;
}
