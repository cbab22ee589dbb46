// Internal to the digest unit: the MD5 compression of one block. Declared here
// so that the feeding code and the tests can reach it; not for other callers.
#pragma once

#include <cstdint>

#include "digest/md5.h"

namespace tarvexo {

// Compresses the 64 bytes at block into acc.Chain. Leaves BitCount and
// Pending alone. block may point into acc.Pending.
void Md5CompressBlock(const std::uint8_t* block, TMd5Accumulator& acc);

}  // namespace tarvexo
