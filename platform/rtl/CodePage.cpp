/*
 * Converts between code page 936 and UTF-8 through iconv, and finds character boundaries in
 * double-byte text. Both conversions share one loop, Converter::Run, and differ only in the
 * callback that writes a substitute for bad input and says how many bytes to skip. Boundaries are
 * found by walking from the start of the text, since a byte's role depends on those before it.
 */
#include "platform/rtl/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace rtl {
namespace {

// Lead bytes of code page 936 are 0x81..0xFE; 0x80 is a single byte (the euro sign).
bool IsLeadValue(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Owns one iconv descriptor, closed in the destructor; copying is disabled because two owners
// would close it twice.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("code page converter missing: ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as is valid; replace() produces the substitute for one bad unit
  // and says how many input bytes it stands for.
  template <typename Replace>
  std::string Run(std::string_view in, Replace replace) {
    std::string out;
    out.reserve(in.size() * 2);
    // Puts the descriptor back in its initial state, as an earlier call may have left it
    // mid-sequence.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1)) {
        // The output buffer is full: what fitted is already appended and src and left have
        // advanced, so the next round goes on from there.
        if (errno == E2BIG) continue;
        // Here the input is invalid, unmappable or cut short at its end. The callback must return
        // at least 1 and at most left, or the loop would stall or left would wrap around.
        std::size_t skip = replace(std::string_view(src, left), out);
        src += skip;
        left -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

std::size_t Utf8SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  // A stray continuation byte, or one that cannot start a sequence, counts as a single byte.
  return 1;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view bytes) {
  // One converter per thread: the descriptor carries conversion state, and opening it once spares
  // an iconv_open on each call.
  thread_local Converter conv("UTF-8", "CP936");
  return conv.Run(bytes, [](std::string_view rest, std::string& out) -> std::size_t {
    out += "\xEF\xBF\xBD";
    // A bad pair is dropped as a whole, so its trail byte is not read as a character of its own; a
    // lone lead byte at the end skips just 1.
    if (rest.size() >= 2 && IsLeadValue(static_cast<unsigned char>(rest[0]))) return 2;
    return 1;
  });
}

std::string Utf8ToCp936(std::string_view utf8) {
  thread_local Converter conv("CP936", "UTF-8");
  return conv.Run(utf8, [](std::string_view rest, std::string& out) -> std::size_t {
    out += '?';
    // Skips the whole character, so a three-byte one gives a single '?'; a sequence cut off at the
    // end is limited to the bytes that remain.
    std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
    return n <= rest.size() ? n : rest.size();
  });
}

// With bytes B0 A1, index 0 gives true; for index 1 the scan jumps from 0 to 2 and misses it, so
// the result is false although A1 is in the lead range.
bool IsLeadByte(std::string_view bytes, std::size_t i) {
  std::size_t p = 0;
  while (p < i) p += IsLeadValue(static_cast<unsigned char>(bytes[p])) ? 2 : 1;
  return p == i && i < bytes.size() && IsLeadValue(static_cast<unsigned char>(bytes[i]));
}

// Text that fits is kept whole without a scan. For two double-byte characters and a limit of 3, p
// reaches 2, the next step would give 4, and the result is 2.
std::size_t CutPoint(std::string_view bytes, std::size_t maxBytes) {
  if (bytes.size() <= maxBytes) return bytes.size();
  std::size_t p = 0;
  while (p < maxBytes) {
    std::size_t n = IsLeadValue(static_cast<unsigned char>(bytes[p])) ? 2 : 1;
    if (p + n > maxBytes) break;
    p += n;
  }
  return p;
}

// Each range adds a continuation byte holding six bits: U+4E2D becomes E4 B8 AD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace rtl
