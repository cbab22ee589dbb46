// MD5 throughput, ours beside OpenSSL's, over a few message sizes. Both run a
// whole reset-feed-finish per iteration.
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "digest/md5.h"

namespace tarvexo {
namespace {

// Byte i of the message is the low 8 bits of i*131+7, so byte 0 is 7 and byte 1 is 138; both
// benchmarks hash the same bytes for a given size.
std::string Message(std::int64_t size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 131 + 7);
  return text;
}

// The accumulator is declared and reset inside the loop, so each timed iteration pays for setup as
// well as hashing; the size cast to 32 bits holds for the largest argument, 1 MiB.
void BM_Md5Ours(benchmark::State& state) {
  const std::string text = Message(state.range(0));
  for (auto _ : state) {
    TMd5Accumulator acc;
    Md5Reset(acc);
    Md5Feed(acc, text.data(), static_cast<std::uint32_t>(text.size()));
    TMd5Value value = Md5Finish(acc);
    benchmark::DoNotOptimize(value);
  }
  // Bytes per iteration times iterations lets the library report throughput.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5OpenSsl(benchmark::State& state) {
  const std::string text = Message(state.range(0));
  // One context is allocated outside the loop and reused; EVP_DigestInit_ex restarts it on each
  // iteration.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    EVP_DigestUpdate(context, text.data(), text.size());
    EVP_DigestFinal_ex(context, value, &size);
    benchmark::DoNotOptimize(value);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Both run at 64 bytes, 1 KiB and 1 MiB.
BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Md5OpenSsl)->Arg(64)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
}  // namespace tarvexo
