// A batch file for sms-send: CSV (RFC 4180) in UTF-8 whose header row names
// the columns "number" and "message". The whole file is read and checked
// before anything is sent, so a fault on its last line stops the batch before
// its first row goes out.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvexo::sms_send {

// The first fault found in a batch file. The message is "FILE:LINE: reason",
// or "FILE: reason" when the fault is not on a line (the file cannot be read).
class BatchFileError : public std::runtime_error {
 public:
  BatchFileError(const std::string& file, std::size_t line, const std::string& reason);
  BatchFileError(const std::string& file, const std::string& reason);
  std::size_t Line;    // 0 when the fault is not on a line
  std::string Reason;  // the message after "FILE:LINE: "
};

// One data row. Number and Message are the fields' UTF-8 bytes as the file
// holds them (a message keeps its line breaks, LF or CR LF); trimming and the
// refusal of an empty number or message happen when the row is sent.
struct BatchRow {
  std::size_t Line;  // the physical line where the row starts, from 1
  std::string_view Number;
  std::string_view Message;
};

// The rows of a checked file, in file order. The rows' texts live in one
// buffer, so a file of a million rows costs little more than its size.
class BatchFile {
 public:
  std::size_t RowCount() const { return rows_.size(); }
  // The views stay valid as long as the BatchFile.
  BatchRow Row(std::size_t index) const;
  // SHA-256 of every byte of the file, byte-order mark included, as 64
  // lower-case hex digits: the batch's id when none is given.
  const std::string& Sha256() const { return sha256_; }

 private:
  friend class BatchFileReader;
  struct Entry {
    std::size_t line;
    std::size_t split;  // where the second field of the row starts in text_
    std::size_t end;    // where the row ends (and the next begins) in text_
  };
  std::string text_;  // per row: the number and the message, in column order
  std::vector<Entry> rows_;
  bool numberFirst_ = true;
  std::string sha256_;
};

// Checks a batch file fed in pieces of any size; the result does not depend
// on where the pieces are cut. Feed and Finish throw BatchFileError at the
// first fault; the reader is spent after that.
class BatchFileReader {
 public:
  // file: the name used in messages. sizeHint: the file's size when known,
  // to keep the rows' buffer in one allocation.
  explicit BatchFileReader(std::string file, std::size_t sizeHint = 0);
  ~BatchFileReader();
  BatchFileReader(const BatchFileReader&) = delete;
  BatchFileReader& operator=(const BatchFileReader&) = delete;

  void Feed(std::string_view bytes);
  BatchFile Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the whole batch file named file ("-": standardInput) and checks it.
BatchFile ReadBatchFile(const std::string& file, std::istream& standardInput);

}  // namespace tarvexo::sms_send
