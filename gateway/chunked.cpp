#include "chunked.h"

#include "errors.h"
#include "text/hex.h"

namespace tarvexo {

std::int64_t ChunkSizeOf(std::string_view line) {
  line = line.substr(0, line.find(' '));
  if (line.empty()) return 0;
  std::int64_t size = 0;
  for (char c : line) {
    const int digit = text::HexDigitValue(c);
    if (digit < 0) return 0;
    if (size > (INT64_MAX >> 4)) return 0;
    size = (size << 4) | digit;
  }
  return size;
}

void ReadChunkedBody(LineReader& reader, ReplyBody& out) {
  for (std::int64_t size = ChunkSizeOf(reader.ReadLn()); size > 0;
       size = ChunkSizeOf(reader.ReadLn())) {
    if (!reader.ReadBytes(static_cast<std::uint64_t>(size), out)) throw EIdConnClosedGracefully();
    reader.ReadLn();  // the line ending after the data
  }
  reader.ReadLn();  // the empty line that ends an empty trailer
}

}  // namespace tarvexo
