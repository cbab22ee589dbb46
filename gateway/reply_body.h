// A reply body as it arrives, held so that it costs its own size once and not
// more: growing it remaps its pages instead of copying them (a string that
// doubles holds the old and the new copy at once, twice the body), and
// handing it over as one text releases its pages as they are copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvexo {

class ReplyBody {
 public:
  ReplyBody() = default;
  ~ReplyBody();
  ReplyBody(ReplyBody&& other) noexcept;
  ReplyBody& operator=(ReplyBody&& other) noexcept;
  ReplyBody(const ReplyBody&) = delete;
  ReplyBody& operator=(const ReplyBody&) = delete;

  // Throws std::bad_alloc when the system has no memory left.
  void Append(std::string_view bytes);
  std::size_t Size() const;

  // The body as one text; the body is empty afterwards.
  std::string Take();

 private:
  void Grow(std::size_t needed);
  void Release();

  std::string small_;         // the body while it is small
  char* data_ = nullptr;      // the body once it has grown: pages of its own
  std::size_t size_ = 0;      // bytes at data_
  std::size_t capacity_ = 0;  // bytes mapped at data_
};

}  // namespace tarvexo
