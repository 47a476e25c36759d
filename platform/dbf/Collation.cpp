/*
 * Builds one 256-entry weight table per ordering and shares two constant instances, created on
 * first use. Plain byte order skips its table and compares with memcmp.
 */
#include "platform/dbf/Collation.h"

#include <cstring>

namespace dbf {

Collation::Collation(bool gbk) : binary_(!gbk) {
  for (int b = 0; b < 256; ++b) {
    int w = b;
    if (gbk) {
      if (b >= 0x81)
        w = b - 0x80;
      else if (b == 0x80)
        w = 255;
      else if (b >= 0x01)
        w = b + 127;
    }
    weight_[b] = static_cast<std::uint8_t>(w);
  }
}

const Collation& Collation::ForLanguage(std::uint8_t languageDriver) {
  static const Collation binary(false);
  static const Collation gbk(true);
  return languageDriver == 0x4D ? gbk : binary;
}

int Collation::Compare(const char* a, const char* b, std::size_t n) const {
  if (binary_) return std::memcmp(a, b, n);
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    // Weights are distinct, so the first differing byte decides: 0x81 (weight 1) sorts before 'A'
    // (0x41, weight 65 + 127 = 192).
    if (x[i] != y[i]) return weight_[x[i]] < weight_[y[i]] ? -1 : 1;
  }
  return 0;
}

}  // namespace dbf
