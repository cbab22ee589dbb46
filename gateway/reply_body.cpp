#include "reply_body.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tarvexo {

namespace {

// Bodies up to this size stay in an ordinary text: a gateway's answer to a
// form is a few bytes, and mapping pages for it would cost more than it saves.
constexpr std::size_t kMapFrom = 1 << 20;
// The text is copied out in slices of this size, each slice's pages released
// once copied, so the text and the body never both hold much of it.
constexpr std::size_t kTakeSlice = 1 << 20;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t RoundUpToPages(std::size_t bytes) {
  const std::size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

}  // namespace

ReplyBody::~ReplyBody() { Release(); }

ReplyBody::ReplyBody(ReplyBody&& other) noexcept
    : small_(std::move(other.small_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {
  other.small_.clear();
}

ReplyBody& ReplyBody::operator=(ReplyBody&& other) noexcept {
  if (this != &other) {
    Release();
    small_ = std::move(other.small_);
    other.small_.clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ReplyBody::Release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  small_.clear();
  small_.shrink_to_fit();
}

std::size_t ReplyBody::Size() const { return data_ != nullptr ? size_ : small_.size(); }

void ReplyBody::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (data_ == nullptr) {
    if (small_.size() + bytes.size() <= kMapFrom) {
      small_.append(bytes);
      return;
    }
    Grow(small_.size() + bytes.size());
    std::memcpy(data_, small_.data(), small_.size());
    size_ = small_.size();
    small_.clear();
    small_.shrink_to_fit();
  } else if (size_ + bytes.size() > capacity_) {
    Grow(size_ + bytes.size());
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void ReplyBody::Grow(std::size_t needed) {
  // Doubling keeps the number of remappings small; pages not yet written
  // cost nothing.
  const std::size_t capacity = RoundUpToPages(std::max(needed, 2 * std::max(capacity_, kMapFrom)));
  void* grown;
  if (data_ == nullptr) {
    grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
#ifdef MREMAP_MAYMOVE
    grown = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
#else
    grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown != MAP_FAILED) {
      std::memcpy(grown, data_, size_);
      munmap(data_, capacity_);
    }
#endif
  }
  if (grown == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

std::string ReplyBody::Take() {
  if (data_ == nullptr) {
    std::string text = std::move(small_);
    small_.clear();
    return text;
  }
  std::string text;
  text.reserve(size_);
  for (std::size_t at = 0; at < size_; at += kTakeSlice) {
    const std::size_t n = std::min(kTakeSlice, size_ - at);
    text.append(data_ + at, n);
    madvise(data_ + at, n, MADV_DONTNEED);
  }
  Release();
  return text;
}

}  // namespace tarvexo
