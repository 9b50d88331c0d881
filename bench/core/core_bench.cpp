// Deriving an account from a phrase against the BIP-39 seed function alone.
// The seed function (PBKDF2-HMAC-SHA512, 2048 iterations) is the costly
// step; everything else the derivation does (reading the phrase, HKDF, the
// public key and its digest) should add less than a tenth to it.

#include <array>
#include <cstdint>
#include <string_view>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bramblecot_core.h"
#include "core/account.hpp"
#include "core/labels.hpp"
#include "seal/hkdf.hpp"

namespace {

constexpr std::string_view phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";

void WholeDerivation(benchmark::State& state) {
  std::array<char, 32> id{};
  std::array<std::uint8_t, 32> key{};
  for (auto _ : state) {
    const std::int32_t status = bramblecot_account(phrase.data(), id.data(), key.data());
    if (status != 0) state.SkipWithError("the phrase was refused");
    benchmark::DoNotOptimize(key.data());
  }
}
BENCHMARK(WholeDerivation)->Unit(benchmark::kMillisecond);

void SeedFunctionAlone(benchmark::State& state) {
  static constexpr std::string_view salt = "mnemonic";
  std::array<unsigned char, 64> seed{};
  for (auto _ : state) {
    const int done = PKCS5_PBKDF2_HMAC(
        phrase.data(), static_cast<int>(phrase.size()), reinterpret_cast<const unsigned char*>(salt.data()),
        static_cast<int>(salt.size()), 2048, EVP_sha512(), static_cast<int>(seed.size()), seed.data());
    if (done != 1) state.SkipWithError("PBKDF2 failed");
    benchmark::DoNotOptimize(seed.data());
  }
}
BENCHMARK(SeedFunctionAlone)->Unit(benchmark::kMillisecond);

// What the derivation adds to the seed function: reading the phrase, HKDF
// of a seed, the public key and the id.
void DerivationWithoutSeedFunction(benchmark::State& state) {
  account::Seed seed;
  seed.bytes.fill(0x5E);
  for (auto _ : state) {
    std::optional<account::Phrase> read = account::mnemonic_of(phrase);
    account::Key key;
    const bool derived = read && Hkdf::sha256(seed.bytes, Labels::account, key.bytes);
    std::optional<std::string> id = account::id_from(key.bytes);
    if (!derived || !id) state.SkipWithError("derivation failed");
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(DerivationWithoutSeedFunction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
