#include "core/batch_file.h"

#include <csv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/column_name.h"
#include "core/message_template.h"
#include "core/phone_number.h"
#include "core/sms_segments.h"
#include "text/ascii.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace tarvexo {

const std::vector<std::string_view> kNumberColumnNames = {
    "number", "mobile", "phone", "手机", "手机号", "手机号码", "号码", "电话"};
const std::vector<std::string_view> kMessageColumnNames = {"message", "content", "text",
                                                           "内容",    "短信内容", "短信"};

namespace {

// A header of more columns is no list of numbers; the bound keeps a header
// line that never ends from filling memory one short field at a time.
constexpr std::size_t kMaxColumns = 10'000;
// Past this many fields more than the header has, a row is not read further.
constexpr std::size_t kMaxExtraFields = 1'000;
// The first line, looked at for the separator, is held at most this long.
constexpr std::size_t kMaxHeaderLineBytes = 1024 * 1024;

constexpr char kBadQuoting[] =
    "bad quoting: a field holding a quote must be quoted and the quote doubled";
constexpr char kFieldTooLong[] = "a field is longer than 64 KiB (65536 bytes)";
static_assert(kMaxFieldBytes == 65536);
constexpr char kQuoteNotClosed[] = "a quoted field is not closed";
constexpr char kNotUtf8[] =
    "not UTF-8; a spreadsheet on a Chinese Windows saves CSV as GB18030 (GBK): try --encoding "
    "gb18030";
constexpr char kNoHeader[] =
    "no header row: the first row must name the columns for the number and the message";
constexpr char kEmptyNumber[] = "the number is empty";
constexpr char kEmptyMessage[] = "the message is empty";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

std::string Joined(const std::vector<std::string_view>& names, const char* lastJoin) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? lastJoin : ", ") + std::string(names[i]);
  return out;
}

std::string WrongFieldCount(std::size_t fields, std::size_t headerFields) {
  return std::string(fields < headerFields ? "too few" : "too many") + " fields: " +
         std::to_string(fields) + ", the header has " + std::to_string(headerFields);
}

// What goes out: LF and CR LF both as CR LF, blanks and control bytes
// trimmed from both ends, as the send command trims. The view is of message
// or, when a break changes, of buffer.
std::string_view AsSent(std::string_view message, std::string& buffer) {
  message = text::TrimControlsAndSpaces(message);
  if (message.find('\n') == std::string_view::npos) return message;
  buffer.clear();
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) buffer += '\r';
    buffer += message[i];
  }
  return buffer;
}

int Blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }
int BlankButTab(unsigned char c) { return c == ' ' || c == '\r'; }

// A fault that a GB18030 reading of the same file may not have.
}  // namespace

BatchFileError::BatchFileError(const std::string& file, std::size_t line,
                               const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason),
      Line(line),
      Reason(reason) {}

BatchFileError::BatchFileError(const std::string& file, const std::string& reason)
    : std::runtime_error(file + ": " + reason), Line(0), Reason(reason) {}

BatchFile::BatchFile() = default;
BatchFile::~BatchFile() = default;
BatchFile::BatchFile(BatchFile&&) noexcept = default;
BatchFile& BatchFile::operator=(BatchFile&&) noexcept = default;

std::string_view BatchFile::Piece(std::size_t row, std::size_t piece) const {
  const std::size_t at = row * PiecesPerRow() + piece;
  const std::size_t start = piece == 0 ? 0 : ends_[at - 1];
  return std::string_view(text_.data(), text_.size()).substr(static_cast<std::size_t>(rows_[row].start) + start,
                                        ends_[at] - start);
}

BatchRow BatchFile::Row(std::size_t index) const {
  if (index >= rows_.size()) throw std::out_of_range("no such row of the batch file");
  const Entry& entry = rows_[index];
  BatchRow row;
  row.Line = static_cast<std::size_t>(entry.line);
  row.Number = Piece(index, kept_);
  if (template_)
    template_->Fill(CellsForTemplate(index), row.Message);
  else
    row.Message = Piece(index, static_cast<std::size_t>(slots_[*messageColumn_]));
  if (entry.refusal != 0) row.Refusal = refusals_[entry.refusal - 1];
  row.DuplicateOf = static_cast<std::size_t>(entry.duplicateOf);
  row.Segments = entry.segments;
  return row;
}

std::size_t BatchFile::Line(std::size_t index) const {
  if (index >= rows_.size()) throw std::out_of_range("no such row of the batch file");
  return static_cast<std::size_t>(rows_[index].line);
}

// Line() checks the index for each of these: past the last row, out_of_range.
std::string_view BatchFile::Refusal(std::size_t index) const {
  (void)Line(index);
  const std::uint32_t refusal = rows_[index].refusal;
  return refusal == 0 ? std::string_view() : std::string_view(refusals_[refusal - 1]);
}

std::size_t BatchFile::DuplicateOf(std::size_t index) const {
  (void)Line(index);
  return static_cast<std::size_t>(rows_[index].duplicateOf);
}

std::size_t BatchFile::Segments(std::size_t index) const {
  (void)Line(index);
  return rows_[index].segments;
}

std::vector<std::string_view> BatchFile::CellsForTemplate(std::size_t row) const {
  std::vector<std::string_view> cells(header_.size());
  for (const std::size_t column : template_->Columns())
    cells[column] = Piece(row, static_cast<std::size_t>(slots_[column]));
  return cells;
}

std::vector<std::string_view> BatchFile::Cells(std::size_t index) const {
  if (index >= rows_.size()) throw std::out_of_range("no such row of the batch file");
  std::vector<std::string_view> cells;
  cells.reserve(header_.size());
  for (std::size_t i = 0; i < header_.size(); ++i)
    cells.push_back(slots_[i] < 0 ? std::string_view() : Piece(index, static_cast<std::size_t>(slots_[i])));
  return cells;
}

struct BatchFileReader::State {
  std::string file;
  BatchOptions options;
  std::shared_ptr<MessageTemplate> messageTemplate;
  csv_parser parser{};
  EVP_MD_CTX* sha256 = nullptr;
  TextDecoder decoder;
  std::string decoded;  // the UTF-8 of the latest piece

  // Until the first line is whole, the text is held here: it tells the
  // separator and whether a lone CR ends lines (old spreadsheets on the Mac).
  bool started = false;
  std::string held;
  bool crEndsLines = false;

  std::size_t line = 1;       // the physical line the next byte is on
  bool rowOpen = false;       // bytes of a row have gone to the parser
  bool rowEnded = false;      // the parser has ended the open row
  std::size_t rowLine = 0;    // where the open row starts
  std::size_t fieldIndex = 0; // fields of the open row seen so far
  std::size_t rowStart = 0;   // where the open row's pieces begin in result.text_

  bool headerRead = false;  // the header row has ended (its columns may still be wrong)
  bool headerDone = false;
  std::vector<std::string_view> cells;  // a row's cells by header column, for its template
  std::string filled;                   // a row's message made from its template
  std::string sentBuffer;               // a row's message as sent, when it differs

  // The parser calls back from C, so a fault is noted here and thrown once
  // the parser has returned.
  std::string fault;
  bool faultNotUtf8 = false;
  bool faultOnNoLine = false;  // a fault of the template, not of a line

  // Each row to send by a hash of its number and message as sent; equal
  // hashes are compared in full once the whole file is read.
  struct Key {
    std::uint64_t hash;
    std::uint32_t row;
    bool operator<(const Key& other) const {
      return hash != other.hash ? hash < other.hash : row < other.row;
    }
  };
  std::vector<Key> keys;

  BatchFile result;

  State(std::string fileName, BatchOptions given)
      : file(std::move(fileName)), options(std::move(given)), decoder(options.Encoding) {}

  void Fail(std::string reason) {
    if (fault.empty()) fault = std::move(reason);
  }

  // Throws the fault with the header, once the header row has been read.
  template <typename Error>
  [[noreturn]] void Throw(Error error) const {
    if (headerRead) error.Header = result.header_;
    throw error;
  }

  void ThrowIfFault() const {
    if (fault.empty()) return;
    if (faultNotUtf8) Throw(NotUtf8Error(file, rowLine, fault));
    if (faultOnNoLine) Throw(BatchFileError(file, fault));
    Throw(BatchFileError(file, rowLine, fault));
  }

  bool Validating() const { return decoder.Encoding() == TextEncoding::Utf8; }

  void OnField(std::string_view field) {
    if (!fault.empty()) return;
    if (field.size() > kMaxFieldBytes) return Fail(kFieldTooLong);
    if (Validating() && !text::IsValidUtf8(field)) {
      faultNotUtf8 = true;
      return Fail(kNotUtf8);
    }
    const std::size_t column = fieldIndex++;
    if (!headerDone) {
      if (column >= kMaxColumns)
        return Fail("the header has more than " + std::to_string(kMaxColumns) + " columns");
      result.header_.emplace_back(field);
      return;
    }
    const std::size_t columns = result.header_.size();
    if (column >= columns + kMaxExtraFields)
      return Fail("too many fields: more than " + std::to_string(column) + ", the header has " +
                  std::to_string(columns));
    if (column == 0) rowStart = result.text_.size();
    if (column >= columns || result.slots_[column] < 0) return;
    result.text_.append(field.data(), field.size());
    result.ends_.push_back(static_cast<std::uint32_t>(result.text_.size() - rowStart));
  }

  // The column named `name` as given by the user.
  std::size_t ChosenColumn(const std::string& name, const char* role) {
    const std::string key = ColumnKey(name);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < result.header_.size(); ++i) {
      if (ColumnKey(result.header_[i]) != key) continue;
      if (found) throw BatchFileError(file, rowLine, "the header names the column " + Quoted(name) + " twice");
      found = i;
    }
    if (!found)
      throw BatchFileError(file, rowLine,
                           "the header has no column " + Quoted(name) + " for the " + role +
                               "; its columns are: " + Joined(result.header_));
    return *found;
  }

  // The one column whose name is one of `names`.
  std::size_t NamedColumn(const std::vector<std::string_view>& names, const char* role) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < result.header_.size(); ++i) {
      const std::string key = ColumnKey(result.header_[i]);
      if (std::find(names.begin(), names.end(), key) != names.end()) found.push_back(i);
    }
    if (found.empty())
      throw BatchFileError(file, rowLine,
                           std::string("the header has no ") + role + " column (named " +
                               Joined(names, " or ") + "); its columns are: " +
                               Joined(result.header_));
    if (found.size() > 1) {
      const std::string& first = result.header_[found[0]];
      const std::string& second = result.header_[found[1]];
      if (ColumnKey(first) == ColumnKey(second))
        throw BatchFileError(file, rowLine, "the header names the column " + Quoted(first) + " twice");
      throw BatchFileError(file, rowLine,
                           "the columns " + Quoted(first) + " and " + Quoted(second) +
                               " could both be the " + role + " column: choose one");
    }
    return found[0];
  }

  void OnHeader() {
    BatchFile& r = result;
    r.numberColumn_ = options.NumberColumn.empty() ? NamedColumn(kNumberColumnNames, "number")
                                                   : ChosenColumn(options.NumberColumn, "number");
    if (messageTemplate) {
      try {
        messageTemplate->Bind(r.header_);
      } catch (const TemplateError& e) {
        throw BatchFileError(file, e.what());
      }
      r.templated_ = true;
      r.template_ = messageTemplate;
    } else {
      r.messageColumn_ = options.MessageColumn.empty()
                             ? NamedColumn(kMessageColumnNames, "message")
                             : ChosenColumn(options.MessageColumn, "message");
      if (*r.messageColumn_ == r.numberColumn_)
        throw BatchFileError(file, rowLine,
                             "the column " + Quoted(r.header_[r.numberColumn_]) +
                                 " cannot hold both the number and the message");
    }
    r.slots_.assign(r.header_.size(), -1);
    const auto keep = [&r](std::size_t column) { r.slots_[column] = 0; };
    if (options.KeepAllColumns) {
      for (std::size_t i = 0; i < r.header_.size(); ++i) keep(i);
    } else {
      keep(r.numberColumn_);
      if (r.messageColumn_) keep(*r.messageColumn_);
      if (messageTemplate)
        for (const std::size_t column : messageTemplate->Columns()) keep(column);
    }
    for (int& slot : r.slots_)
      if (slot == 0) slot = static_cast<int>(r.kept_++);
    headerDone = true;
  }

  std::uint32_t Refusal(std::string text) {
    result.refusals_.push_back(std::move(text));
    return static_cast<std::uint32_t>(result.refusals_.size());
  }

  // The row's kept cells are in text_; its number and message as sent
  // follow them.
  void OnRow() {
    BatchFile& r = result;
    const std::size_t first = r.ends_.size() - r.kept_;
    const auto pieceAt = [&r, this, first](std::size_t piece) {
      const std::size_t start = piece == 0 ? 0 : r.ends_[first + piece - 1];
      return std::string_view(r.text_.data(), r.text_.size()).substr(rowStart + start, r.ends_[first + piece] - start);
    };
    const auto cellOf = [&r, &pieceAt](std::size_t column) {
      return pieceAt(static_cast<std::size_t>(r.slots_[column]));
    };

    std::string refusal;
    const std::string_view numberCell = cellOf(r.numberColumn_);
    CleanedNumber number = CleanNumber(numberCell);
    if (!number.Problem.empty()) {
      refusal = std::move(number.Problem);
      number.Number = std::string(numberCell);
    } else if (number.Number.empty()) {
      refusal = kEmptyNumber;
    }
    filled.clear();
    if (messageTemplate) {
      cells.assign(r.header_.size(), std::string_view());
      for (const std::size_t column : messageTemplate->Columns()) cells[column] = cellOf(column);
      const std::size_t empty = messageTemplate->Fill(cells, filled);
      if (empty != MessageTemplate::kNone && refusal.empty())
        refusal = "the column " + std::string(text::TrimControlsAndSpaces(r.header_[empty])) +
                  " is empty";
    }
    // Appending may move the buffer: the views of the cells end here.
    const auto append = [&r, this](std::string_view piece) {
      r.text_.append(piece.data(), piece.size());
      r.ends_.push_back(static_cast<std::uint32_t>(r.text_.size() - rowStart));
    };
    append(number.Number);
    const std::string_view numberSent = pieceAt(r.kept_);
    const std::string_view message =
        messageTemplate ? std::string_view(filled) : cellOf(*r.messageColumn_);
    const std::string_view sent = AsSent(message, sentBuffer);
    if (sent.empty() && refusal.empty()) refusal = kEmptyMessage;

    BatchFile::Entry entry{rowStart, rowLine, 0, 0, 0};
    if (refusal.empty()) {
      const std::uint64_t numberHash = std::hash<std::string_view>()(numberSent);
      keys.push_back({numberHash ^ (std::hash<std::string_view>()(sent) + 0x9e3779b97f4a7c15ULL +
                                    (numberHash << 6) + (numberHash >> 2)),
                      static_cast<std::uint32_t>(r.rows_.size())});
    }
    ++r.totals_.Rows;
    if (refusal.empty()) {
      entry.segments = static_cast<std::uint32_t>(CountSms(sent).Segments);
      ++r.totals_.ToSend;
      r.totals_.Segments += entry.segments;
    } else {
      entry.refusal = Refusal(std::move(refusal));
      ++r.totals_.Refused;
    }
    r.rows_.push_back(entry);
  }

  void OnRowEnd() {
    rowEnded = true;
    const std::size_t fields = fieldIndex;
    fieldIndex = 0;
    if (!fault.empty()) return;
    if (!headerDone) {
      headerRead = true;
      // Caught here: nothing may be thrown through the parser's C frames.
      try {
        OnHeader();
      } catch (const BatchFileError& e) {
        Fail(e.Reason);
        faultOnNoLine = e.Line == 0;
      }
      return;
    }
    if (fields != result.header_.size()) return Fail(WrongFieldCount(fields, result.header_.size()));
    OnRow();
  }

  // A row with the same number and message as sent as an earlier one is a
  // duplicate of the first of them: sent, or refused when so asked.
  void MarkDuplicates() {
    BatchFile& r = result;
    std::sort(keys.begin(), keys.end());
    for (std::size_t group = 0; group < keys.size();) {
      std::size_t end = group + 1;
      while (end < keys.size() && keys[end].hash == keys[group].hash) ++end;
      for (std::size_t i = group + 1; i < end; ++i) {
        const BatchRow row = r.Row(keys[i].row);
        std::string rowBuffer, earlierBuffer;
        const std::string_view sent = AsSent(row.Message, rowBuffer);
        for (std::size_t j = group; j < i; ++j) {
          const BatchRow earlier = r.Row(keys[j].row);
          if (earlier.DuplicateOf != 0 || earlier.Number != row.Number ||
              AsSent(earlier.Message, earlierBuffer) != sent)
            continue;
          BatchFile::Entry& entry = r.rows_[keys[i].row];
          entry.duplicateOf = earlier.Line;
          ++r.totals_.Duplicates;
          if (options.SkipDuplicates) {
            entry.refusal = Refusal("the same number and message as line " + std::to_string(earlier.Line));
            --r.totals_.ToSend;
            ++r.totals_.Refused;
            r.totals_.Segments -= entry.segments;
            entry.segments = 0;
          }
          break;
        }
      }
      group = end;
    }
    std::vector<Key>().swap(keys);
  }

  static void FieldCallback(void* data, std::size_t size, void* self) {
    static_cast<State*>(self)->OnField(
        std::string_view(static_cast<const char*>(data), data == nullptr ? 0 : size));
  }
  static void RowCallback(int, void* self) { static_cast<State*>(self)->OnRowEnd(); }

  bool IsBlank(char c) const {
    return c == ' ' || c == '\r' || (c == '\t' && result.separator_ != '\t');
  }

  // Gives the parser the bytes of rows, one physical line at a time, and
  // skips blank lines between rows, so that each row's first line is known.
  // Only LF ends a row here: a CR that ended lines has become an LF, and the
  // CR of a CR LF is a blank, dropped from the ends of unquoted fields.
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
      const std::size_t length = end - pos;
      if (csv_parse(&parser, bytes.data() + pos, length, FieldCallback, RowCallback, this) !=
          length) {
        if (csv_error(&parser) == CSV_EPARSE) Fail(kBadQuoting);
        else throw std::bad_alloc();
      }
      // The field the parser is collecting; a longer one is not taken.
      if (parser.entry_pos > kMaxFieldBytes)
        Fail(kFieldTooLong);
      ThrowIfFault();
      if (lineEnd != std::string_view::npos) {
        ++line;
        if (rowEnded) rowOpen = false;
      }
      pos = end;
    }
  }

  // A lone CR that ends lines becomes LF; the text keeps its length.
  void Take(std::string& text) {
    if (crEndsLines) std::replace(text.begin(), text.end(), '\r', '\n');
    Scan(text);
  }

  // Decides the separator and the line ends once the first line is whole (or
  // the file ends, or the line grows too long); returns whether it did.
  bool Start(bool last) {
    std::size_t counts[3] = {0, 0, 0};  // ',', ';', TAB outside quotes
    bool quoted = false;
    std::optional<std::size_t> firstBreak;
    bool sawText = false;
    std::size_t end = held.size();
    for (std::size_t i = 0; i < held.size(); ++i) {
      const char c = held[i];
      if ((c == '\r' || c == '\n') && !firstBreak) firstBreak = i;
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\r' || c == '\n') {
        if (sawText) {
          end = i;
          break;
        }
        continue;
      }
      if (c != ' ' && c != '\t') sawText = true;
      if (c == ',') ++counts[0];
      if (c == ';') ++counts[1];
      if (c == '\t') ++counts[2];
    }
    const bool lineWhole = end < held.size();
    // A CR at the very end may be the first half of a CR LF.
    const bool breakKnown = firstBreak && (*firstBreak + 1 < held.size() || held[*firstBreak] == '\n');
    if (!last && held.size() < kMaxHeaderLineBytes && (!lineWhole || !breakKnown)) return false;
    crEndsLines = firstBreak && held[*firstBreak] == '\r' &&
                  (*firstBreak + 1 >= held.size() || held[*firstBreak + 1] != '\n');
    char separator = options.Separator;
    if (separator == 0) {
      separator = ',';
      if (counts[1] > counts[0] && counts[1] >= counts[2]) separator = ';';
      if (counts[2] > counts[0] && counts[2] > counts[1]) separator = '\t';
    }
    result.separator_ = separator;
    csv_set_delim(&parser, separator);
    // TAB is a blank around fields, unless it separates them.
    csv_set_space_func(&parser, separator == '\t' ? BlankButTab : Blank);
    started = true;
    return true;
  }

  // The decoded text of the next piece of the file.
  void Text(std::string& text, bool last) {
    if (!started) {
      held.append(text);
      text.clear();
      if (!Start(last)) return;
      text.swap(held);
      std::string().swap(held);
    }
    Take(text);
  }

  void Decode(std::string_view bytes, bool last) {
    // UTF-8 needs no decoding, and no copy unless its line ends change.
    if (started && !crEndsLines && decoder.Decided() && decoder.Encoding() == TextEncoding::Utf8)
      return Scan(bytes);
    decoded.clear();
    const bool ok = decoder.Decode(bytes, last, decoded);
    Text(decoded, last || !ok);
    if (!ok) {
      // The fault is where the text before it ends.
      Throw(BatchFileError(file, line,
                           decoder.Problem() +
                               "; give the file's encoding with --encoding (utf-8, utf-16 or "
                               "gb18030)"));
    }
  }
};

BatchFileReader::BatchFileReader(std::string file, BatchOptions options)
    : state_(std::make_unique<State>(std::move(file), std::move(options))) {
  State& s = *state_;
  if (s.options.Template) {
    try {
      s.messageTemplate = std::make_shared<MessageTemplate>(*s.options.Template);
    } catch (const TemplateError& e) {
      throw BatchFileError(s.file, e.what());
    }
  }
  if (csv_init(&s.parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  csv_set_term_func(&s.parser, [](unsigned char c) { return c == '\n' ? 1 : 0; });
  s.sha256 = EVP_MD_CTX_new();
  if (s.sha256 == nullptr || EVP_DigestInit_ex(s.sha256, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
}

BatchFileReader::~BatchFileReader() {
  csv_free(&state_->parser);
  EVP_MD_CTX_free(state_->sha256);
}

void BatchFileReader::Feed(std::string_view bytes) {
  EVP_DigestUpdate(state_->sha256, bytes.data(), bytes.size());
  state_->Decode(bytes, false);
}

BatchFile BatchFileReader::Finish() {
  State& s = *state_;
  s.Decode({}, true);
  if (s.rowOpen && !s.rowEnded) {
    if (csv_fini(&s.parser, State::FieldCallback, State::RowCallback, &s) != 0)
      s.Fail(kQuoteNotClosed);
    s.ThrowIfFault();
  }
  if (!s.headerDone) throw BatchFileError(s.file, 1, kNoHeader);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(s.sha256, digest, &size);
  s.result.sha256_ =
      text::LowerHexOf(std::string_view(reinterpret_cast<const char*>(digest), size));
  s.result.encoding_ = s.decoder.Encoding();
  s.MarkDuplicates();
  return std::move(s.result);
}

}  // namespace tarvexo
