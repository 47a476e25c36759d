// The order of character keys for a table's language driver: each byte gets a weight
// and keys compare weight by weight. The weights of every table here are a permutation
// of the bytes, so a key range on a prefix stays one contiguous run of the tag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbf {

class Collation {
 public:
  // 0x4D (code page 936): lead bytes 0x81-0xFF sort first (weights 1-127), then 0x01-0x7F
  // (128-254), then 0x80 (255). Every other driver, and 0, gives plain byte order.
  static const Collation& ForLanguage(std::uint8_t languageDriver);

  bool binary() const { return binary_; }
  std::uint8_t Weight(std::uint8_t byte) const { return weight_[byte]; }
  // Like memcmp over n bytes, in weight order.
  int Compare(const char* a, const char* b, std::size_t n) const;

 private:
  Collation(bool gbk);
  std::uint8_t weight_[256];
  bool binary_;
};

}  // namespace dbf
