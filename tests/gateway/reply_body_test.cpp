// The reply body: every byte back in order, however it was appended, on both
// sides of the size where it leaves an ordinary text for pages of its own.
#include "gateway/reply_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace tarvexo {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

TEST(ReplyBody, GivesBackEveryByteInOrder) {
  constexpr std::size_t kMiB = 1 << 20;
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, kMiB, kMiB + 1, 5 * kMiB + 123}) {
    SCOPED_TRACE(size);
    const std::string expected = Pattern(size);
    ReplyBody body;
    // Pieces of many sizes, as reads bring them.
    std::size_t piece = 1;
    for (std::size_t at = 0; at < size; at += piece, piece = piece * 7 % 65521 + 1)
      body.Append(std::string_view(expected).substr(at, std::min(piece, size - at)));
    EXPECT_EQ(body.Size(), size);

    ReplyBody moved = std::move(body);
    EXPECT_EQ(body.Size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from body is empty
    const std::string taken = moved.Take();
    EXPECT_EQ(taken.size(), size);
    EXPECT_TRUE(taken == expected);
    EXPECT_EQ(moved.Size(), 0u);
    EXPECT_EQ(moved.Take(), "");
  }
}

}  // namespace
}  // namespace tarvexo
