#include "tools/send/batch_file.h"

#include <csv.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>

namespace tarvexo::sms_send {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
// Large enough that a read costs little per byte, small enough to stay out of
// the memory budget, which is counted against the file's size.
constexpr std::size_t kReadChunk = 64 * 1024;
// The longest field taken, in bytes: far above any number or message, and a
// bound on what a row that never ends (/dev/zero, a stray quote in a huge
// file) can make the check hold before it stops.
constexpr std::size_t kMaxFieldBytes = 64 * 1024;

constexpr char kBadQuoting[] =
    "bad quoting: a field holding a quote must be quoted and the quote doubled";
constexpr char kQuoteNotClosed[] = "a quoted field is not closed";
constexpr char kInvalidUtf8[] = "invalid UTF-8";
constexpr char kFieldTooLong[] = "a field is longer than 64 KiB (65536 bytes)";
constexpr char kNoHeader[] = "no header row: the first row must name the columns number and message";

std::string NoColumn(std::string_view name) {
  return "the header has no column \"" + std::string(name) + "\"";
}

std::string ColumnTwice(std::string_view name) {
  return "the header names the column \"" + std::string(name) + "\" twice";
}

std::string WrongFieldCount(std::size_t fields, std::size_t headerFields) {
  return std::string(fields < headerFields ? "too few" : "too many") + " fields: " +
         std::to_string(fields) + ", the header has " + std::to_string(headerFields);
}

// ICU's decoder takes 32-bit lengths, so a longer field goes in windows that
// end before a continuation byte.
constexpr std::size_t kUtf8Window = std::size_t{1} << 30;

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    std::size_t window = std::min(text.size(), kUtf8Window);
    for (int back = 0; window < text.size() && back < 4 && (text[window] & 0xC0) == 0x80; ++back)
      --window;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(window);
    std::int32_t i = 0;
    while (i < length) {
      if (bytes[i] < 0x80) {
        ++i;
        continue;
      }
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      if (c < 0) return false;
    }
    text.remove_prefix(window);
  }
  return true;
}

bool EqualsAsciiNoCase(std::string_view text, std::string_view lowerName) {
  if (text.size() != lowerName.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerName[i]) return false;
  }
  return true;
}

// Only LF ends a row, so a row and its line numbers agree; the CR of a CR LF
// is a blank like space and tab, dropped from the ends of unquoted fields.
int IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }
int IsRowEnd(unsigned char c) { return c == '\n'; }

std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

BatchFileError::BatchFileError(const std::string& file, std::size_t line,
                               const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason),
      Line(line),
      Reason(reason) {}

BatchFileError::BatchFileError(const std::string& file, const std::string& reason)
    : std::runtime_error(file + ": " + reason), Line(0), Reason(reason) {}

BatchRow BatchFile::Row(std::size_t index) const {
  const Entry& entry = rows_.at(index);
  const std::size_t start = index == 0 ? 0 : rows_[index - 1].end;
  const std::string_view text(text_);
  const std::string_view first = text.substr(start, entry.split - start);
  const std::string_view second = text.substr(entry.split, entry.end - entry.split);
  return numberFirst_ ? BatchRow{entry.line, first, second} : BatchRow{entry.line, second, first};
}

struct BatchFileReader::State {
  std::string file;
  csv_parser parser{};
  EVP_MD_CTX* sha256 = nullptr;

  // The first bytes, held until they show whether they are a byte-order mark.
  std::string head;
  bool headDone = false;

  std::size_t line = 1;       // the physical line the next byte is on
  bool rowOpen = false;       // bytes of a row have gone to the parser
  bool rowEnded = false;      // the parser has ended the open row
  std::size_t rowLine = 0;    // where the open row starts
  std::size_t fieldIndex = 0; // fields of the open row seen so far

  bool headerDone = false;
  std::size_t headerFields = 0;
  std::size_t numberColumn = kNoColumn;
  std::size_t messageColumn = kNoColumn;
  std::size_t split = 0;

  // The parser calls back from C, so a fault is noted here and thrown once
  // the parser has returned.
  std::string fault;

  BatchFile result;

  void Fail(std::string reason) {
    if (fault.empty()) fault = std::move(reason);
  }

  void ThrowIfFault() const {
    if (!fault.empty()) throw BatchFileError(file, rowLine, fault);
  }

  void OnField(std::string_view field) {
    if (!fault.empty()) return;
    if (field.size() > kMaxFieldBytes) return Fail(kFieldTooLong);
    if (!IsValidUtf8(field)) return Fail(kInvalidUtf8);
    const std::size_t column = fieldIndex++;
    if (!headerDone) {
      if (EqualsAsciiNoCase(field, "number")) {
        if (numberColumn != kNoColumn) return Fail(ColumnTwice("number"));
        numberColumn = column;
      } else if (EqualsAsciiNoCase(field, "message")) {
        if (messageColumn != kNoColumn) return Fail(ColumnTwice("message"));
        messageColumn = column;
      }
      return;
    }
    if (column == numberColumn || column == messageColumn) {
      // The later of the two columns is the second field of the row.
      if (column == std::max(numberColumn, messageColumn)) split = result.text_.size();
      result.text_.append(field);
    }
  }

  void OnRowEnd() {
    rowEnded = true;
    const std::size_t fields = fieldIndex;
    fieldIndex = 0;
    if (!fault.empty()) return;
    if (!headerDone) {
      if (numberColumn == kNoColumn) return Fail(NoColumn("number"));
      if (messageColumn == kNoColumn) return Fail(NoColumn("message"));
      headerDone = true;
      headerFields = fields;
      result.numberFirst_ = numberColumn < messageColumn;
      return;
    }
    if (fields != headerFields) return Fail(WrongFieldCount(fields, headerFields));
    result.rows_.push_back({rowLine, split, result.text_.size()});
  }

  static void FieldCallback(void* data, std::size_t size, void* self) {
    static_cast<State*>(self)->OnField(
        std::string_view(static_cast<const char*>(data), data == nullptr ? 0 : size));
  }
  static void RowCallback(int, void* self) { static_cast<State*>(self)->OnRowEnd(); }

  // Gives the parser the bytes of rows, one physical line at a time, and
  // skips blank lines between rows, so that each row's first line is known.
  void Scan(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      if (!rowOpen) {
        while (pos < bytes.size() && (IsBlank(bytes[pos]) || bytes[pos] == '\n')) {
          if (bytes[pos] == '\n') ++line;
          ++pos;
        }
        if (pos == bytes.size()) return;
        rowOpen = true;
        rowEnded = false;
        rowLine = line;
      }
      const std::size_t lineEnd = bytes.find('\n', pos);
      const std::size_t end = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
      // In slices no longer than a field may be, so the field under way
      // never grows far past the bound before it is caught.
      for (std::size_t from = pos; from < end;) {
        const std::size_t length = std::min(end - from, kMaxFieldBytes);
        if (csv_parse(&parser, bytes.data() + from, length, FieldCallback, RowCallback, this) !=
            length) {
          if (csv_error(&parser) == CSV_EPARSE) Fail(kBadQuoting);
          else throw std::bad_alloc();
        }
        if (parser.entry_pos > kMaxFieldBytes) Fail(kFieldTooLong);
        ThrowIfFault();
        from += length;
      }
      if (lineEnd != std::string_view::npos) {
        ++line;
        if (rowEnded) rowOpen = false;
      }
      pos = end;
    }
  }

  void Take(std::string_view bytes) {
    if (headDone) return Scan(bytes);
    // Hold at most the mark's length, then drop the mark if that is what it was.
    const std::size_t wanted = kByteOrderMark.size() - head.size();
    head.append(bytes.substr(0, wanted));
    bytes.remove_prefix(std::min(wanted, bytes.size()));
    if (head.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(head)) return;
    headDone = true;
    Scan(head == kByteOrderMark ? std::string_view() : std::string_view(head));
    Scan(bytes);
  }
};

BatchFileReader::BatchFileReader(std::string file, std::size_t sizeHint)
    : state_(std::make_unique<State>()) {
  state_->file = std::move(file);
  if (csv_init(&state_->parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  csv_set_space_func(&state_->parser, IsBlank);
  csv_set_term_func(&state_->parser, IsRowEnd);
  state_->sha256 = EVP_MD_CTX_new();
  if (state_->sha256 == nullptr || EVP_DigestInit_ex(state_->sha256, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
  // The rows' texts never outgrow the file; untouched capacity costs no memory.
  state_->result.text_.reserve(sizeHint);
}

BatchFileReader::~BatchFileReader() {
  csv_free(&state_->parser);
  EVP_MD_CTX_free(state_->sha256);
}

void BatchFileReader::Feed(std::string_view bytes) {
  EVP_DigestUpdate(state_->sha256, bytes.data(), bytes.size());
  state_->Take(bytes);
}

BatchFile BatchFileReader::Finish() {
  State& s = *state_;
  if (!s.headDone) {
    s.headDone = true;
    s.Scan(s.head == kByteOrderMark ? std::string_view() : std::string_view(s.head));
  }
  if (s.rowOpen && !s.rowEnded) {
    if (csv_fini(&s.parser, State::FieldCallback, State::RowCallback, &s) != 0)
      s.Fail(kQuoteNotClosed);
    s.ThrowIfFault();
  }
  if (!s.headerDone) throw BatchFileError(s.file, 1, kNoHeader);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(s.sha256, digest, &size);
  s.result.sha256_ = Hex(digest, size);
  return std::move(s.result);
}

namespace {

BatchFile ReadStream(const std::string& file, std::istream& in) {
  BatchFileReader reader(file);
  std::string chunk(kReadChunk, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) throw BatchFileError(file, "cannot read the file");
  return reader.Finish();
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

BatchFile ReadPath(const std::string& file) {
  const auto cannotRead = [&file] {
    return BatchFileError(file, std::string("cannot read: ") + std::strerror(errno));
  };
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw cannotRead();
  struct stat info {};
  const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
  BatchFileReader reader(file, regular ? static_cast<std::size_t>(info.st_size) : 0);
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cannotRead();
    if (got == 0) break;
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  return reader.Finish();
}

}  // namespace

BatchFile ReadBatchFile(const std::string& file, std::istream& standardInput) {
  return file == "-" ? ReadStream(file, standardInput) : ReadPath(file);
}

}  // namespace tarvexo::sms_send
