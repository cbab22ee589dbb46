// A batch file: a list of numbers and messages as a spreadsheet saves it. CSV
// (RFC 4180) in UTF-8, UTF-16 or GB18030; rows end in LF, CR LF or CR; the
// fields are separated by commas, semicolons or TABs; a header row names the
// columns, in English or Chinese. Each row's message is its message column, or
// a template filled from its columns. The whole file is read and checked
// before anything is sent, so a fault on its last line stops the batch before
// its first row goes out, and every row knows before the first post whether
// it will be sent, what exactly, and how many SMS it takes. This is the
// check, fed bytes; batch_file_read.h reads a file or standard input into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/pod_array.h"
#include "core/text_encoding.h"

namespace tarvexo {

// The first fault that stops the whole file. The message is
// "FILE:LINE: reason", or "FILE: reason" when the fault is not on a line (the
// file cannot be read, the template names no column).
class BatchFileError : public std::runtime_error {
 public:
  BatchFileError(const std::string& file, std::size_t line, const std::string& reason);
  BatchFileError(const std::string& file, const std::string& reason);
  std::size_t Line;    // 0 when the fault is not on a line
  std::string Reason;  // the message after "FILE:LINE: " or "FILE: "
  // The header's columns when the fault came after the header row was read
  // (a column that cannot be found, a template's unknown placeholder, a bad
  // row), else empty: the batch window offers them to choose from.
  std::vector<std::string> Header;
};

// A fault of a file that auto took for UTF-8: read as GB18030, the file may
// have none.
class NotUtf8Error : public BatchFileError {
 public:
  using BatchFileError::BatchFileError;
};

// The longest field a batch file may hold, in bytes: far above any message
// (the longest concatenated SMS is a few KiB), and a bound on what a file
// with a row that never ends can make the check hold.
inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;

// How to read the file; the defaults find everything from the file itself.
struct BatchOptions {
  EncodingChoice Encoding = EncodingChoice::Auto;
  // When auto finds a file that is not UTF-8 and has no byte-order mark, read
  // it again as GB18030 instead of stopping (the batch window does).
  bool FallBackToGb18030 = false;
  char Separator = 0;         // ',', ';' or '\t'; 0: found from the header line
  std::string NumberColumn;   // a header's name; empty: found by its name
  std::string MessageColumn;  // likewise; not used with a template
  std::optional<std::string> Template;  // UTF-8; its placeholders name columns
  bool SkipDuplicates = false;          // refuse a row equal to an earlier one
  // Keep every column of every row for Cells(), not only the columns the
  // messages are made of (the batch window saves failed rows whole).
  bool KeepAllColumns = false;
};

// The names a number or message column goes by, compared as ColumnKey does.
extern const std::vector<std::string_view> kNumberColumnNames;
extern const std::vector<std::string_view> kMessageColumnNames;

// One data row, as it will be sent.
struct BatchRow {
  std::size_t Line;          // the physical line where the row starts, from 1
  std::string_view Number;   // cleaned (digits, perhaps a leading "+"); as written when refused for it
  std::string Message;       // the cell or the filled template, line breaks as in the file
  // Why the row will not be sent (the number or message is empty or cannot
  // be sent, a template's cell is empty, a skipped duplicate), or empty.
  std::string_view Refusal;
  std::size_t DuplicateOf = 0;  // the line of an earlier row with the same number and message
  std::size_t Segments = 0;     // SMS the message takes as sent; 0 when refused
};

struct BatchTotals {
  std::size_t Rows = 0;
  std::size_t ToSend = 0;
  std::size_t Refused = 0;     // skipped duplicates included
  std::size_t Duplicates = 0;  // sent or, with SkipDuplicates, refused
  std::size_t Segments = 0;    // of the rows to send
};

// The rows of a checked file, in file order. The rows' texts live in one
// buffer, so a file of a million rows costs little more than its size.
class BatchFile {
 public:
  BatchFile();
  ~BatchFile();
  BatchFile(BatchFile&&) noexcept;
  BatchFile& operator=(BatchFile&&) noexcept;

  std::size_t RowCount() const { return rows_.size(); }
  // The views stay valid as long as the BatchFile.
  BatchRow Row(std::size_t index) const;
  // Parts of Row, without making the row's message.
  std::size_t Line(std::size_t index) const;
  std::string_view Refusal(std::size_t index) const;
  std::size_t DuplicateOf(std::size_t index) const;
  std::size_t Segments(std::size_t index) const;
  // The row's fields as the file holds them, by header column. Without
  // KeepAllColumns, a column that makes no message reads as empty.
  std::vector<std::string_view> Cells(std::size_t index) const;
  const std::vector<std::string>& Header() const { return header_; }
  std::size_t NumberColumn() const { return numberColumn_; }
  // The message column; none when the messages come from a template.
  std::optional<std::size_t> MessageColumn() const { return messageColumn_; }
  char Separator() const { return separator_; }
  TextEncoding Encoding() const { return encoding_; }
  // Auto found no UTF-8 and read the file as GB18030 instead.
  bool FellBackToGb18030() const { return fellBack_; }
  const BatchTotals& Totals() const { return totals_; }
  // SHA-256 of every byte of the file as stored, byte-order mark included,
  // as 64 lower-case hex digits: the batch's id when none is given.
  const std::string& Sha256() const { return sha256_; }

 private:
  friend class BatchFileReader;
  friend BatchFile ReadBatchFile(const std::string&, std::istream&, const BatchOptions&,
                                 const std::function<bool(std::uint64_t, std::uint64_t)>&);
  struct Entry {
    std::uint64_t start;  // where the row's pieces begin in text_
    std::uint64_t line;
    std::uint64_t duplicateOf;
    std::uint32_t segments;
    std::uint32_t refusal;  // 0, or 1 + the index into refusals_
  };
  // A row's pieces: its kept cells and its number as sent; a templated
  // message is made again when asked for. ends_ holds each piece's end,
  // from the row's start.
  std::size_t PiecesPerRow() const { return kept_ + 1; }
  std::vector<std::string_view> CellsForTemplate(std::size_t row) const;
  std::string_view Piece(std::size_t row, std::size_t piece) const;

  PodArray<char> text_;
  PodArray<std::uint32_t> ends_;
  std::vector<int> slots_;  // by header column: its place among the kept cells, or -1
  std::size_t kept_ = 0;
  PodArray<Entry> rows_;
  std::vector<std::string> refusals_;
  std::shared_ptr<const class MessageTemplate> template_;
  std::vector<std::string> header_;
  std::size_t numberColumn_ = 0;
  std::optional<std::size_t> messageColumn_;
  bool templated_ = false;
  char separator_ = ',';
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool fellBack_ = false;
  BatchTotals totals_;
  std::string sha256_;
};

// Checks a batch file fed in pieces of any size; the result does not depend
// on where the pieces are cut. Feed and Finish throw BatchFileError at the
// first fault; the reader is spent after that. The template is read at once:
// a template that cannot be read throws from the constructor.
class BatchFileReader {
 public:
  // file: the name used in messages.
  explicit BatchFileReader(std::string file, BatchOptions options = BatchOptions());
  ~BatchFileReader();
  BatchFileReader(const BatchFileReader&) = delete;
  BatchFileReader& operator=(const BatchFileReader&) = delete;

  void Feed(std::string_view bytes);
  BatchFile Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvexo
