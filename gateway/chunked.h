// Chunked transfer coding of a reply body, read as the client has always read
// it: lenient size lines, one discarded line after each chunk and after the
// last one, trailers beyond that left unread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "line_reader.h"

namespace tarvexo {

// The size a chunk-size line announces: the line is cut at its first space
// and the rest read as a hexadecimal number; anything else (an empty line, an
// extension joined by ";", a number too large for 63 bits) counts as 0.
std::int64_t ChunkSizeOf(std::string_view line);

// Appends the decoded body to out. A close anywhere inside the body fails
// with EIdConnClosedGracefully.
void ReadChunkedBody(LineReader& reader, ReplyBody& out);

}  // namespace tarvexo
