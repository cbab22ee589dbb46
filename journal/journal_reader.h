// Reading the journal a page or a row at a time, for readers that must never
// hold it whole: the "发送记录" window, its export and sms-journal, over a
// journal of a million rows. Every filter runs in SQL, every value bound as a
// parameter; the list is newest first, by the (started, id) key that the
// index on started serves.
//
// A reader is one read-only SQLite connection, used by one thread at a time.
// A long read (a text filter that matches little) can be stopped from any
// thread through the cancel check; it then throws ReadCancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"

namespace tarvexo::journal {

// Which rows a reader visits. Empty fields do not filter.
struct Query {
  std::string Since;  // UTC stamp: rows started at or after it
  std::string Until;  // UTC stamp: rows started before it
  std::vector<Status>
      Statuses;        // any of these, as read (a posting row of an ended process is unknown)
  std::string Number;  // exactly this number
  std::string Text;    // in the number or the message; ASCII letters match either case
  std::string Batch;   // this batch id, or with BatchPrefix every id that begins with it
  bool BatchPrefix = false;
};

// A row's place in the list: newest start first, then highest id.
struct RowKey {
  std::string Started;
  std::int64_t Id = 0;
  friend bool operator==(const RowKey&, const RowKey&) = default;
};
RowKey KeyOf(const Entry& entry);
// Whether a stands above b in the list.
bool Above(const RowKey& a, const RowKey& b);

// A read stopped by its cancel check.
class ReadCancelled : public std::runtime_error {
 public:
  ReadCancelled() : std::runtime_error("the read was stopped") {}
};

struct ReaderOptions {
  // Result texts longer than this many characters are cut (0: kept whole).
  // A viewer shows a line of a reply that may be megabytes long.
  std::size_t ResultLimit = 0;
  int BusyTimeoutMs = 10000;
};

class JournalReader {
 public:
  // Throws JournalError as Journal does in Mode::Read: no file, not a
  // journal, or one written by a newer version.
  explicit JournalReader(const std::string& path, ReaderOptions options = ReaderOptions());
  ~JournalReader();
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;

  // Asked now and then during a read, from the reading thread; true stops
  // the read with ReadCancelled. Empty: never.
  void SetCancelCheck(std::function<bool()> cancelled);

  // Up to limit rows of the list that come after `after` (from the top
  // without it).
  std::vector<Entry> Page(const Query& query, const std::optional<RowKey>& after,
                          std::size_t limit);

  // What a viewer needs to catch up after sends, read at one moment: up to
  // limit rows with an id above sinceId (rows added since), in list order;
  // the highest id in the file; and of the rows named by `recheck`, those
  // that still match, as they read now.
  struct Changes {
    std::vector<Entry> Added;
    std::int64_t LastId = 0;
    std::vector<Entry> Rechecked;
  };
  Changes ChangesSince(const Query& query, std::int64_t sinceId, std::size_t limit,
                       const std::vector<std::int64_t>& recheck = {});

  // The highest id in the file, 0 when it holds no row.
  std::int64_t LastId();

  // Every matching row in list order, handed to visit one at a time (the
  // same Entry, filled anew), until visit returns false. Returns how many
  // rows were visited.
  std::uint64_t ForEach(const Query& query, const std::function<bool(const Entry&)>& visit);
  // The numbers of the matching rows, in no particular order.
  void ForEachNumber(const Query& query, const std::function<bool(std::string_view)>& visit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo::journal
