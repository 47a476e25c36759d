#include "platform/inifiles/Profile.h"

#include <iconv.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/CodePage.h"

namespace {
struct Entry {
  std::string key;
  bool hasValue = false;
  std::string value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  return AnsiString(a).UpperCase() == AnsiString(b).UpperCase();
}

// UTF-16 text to UTF-8 (glibc's converter); what does not convert ends the text.
std::string Utf16ToUtf8(const std::string& bytes, std::size_t start, bool bigEndian) {
  iconv_t cd = iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = bytes.substr(start), out(in.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The file as named, else one beside it whose name differs only in the case of its
// letters (file names on the classic platform do not heed case: "prog.ini" is the
// file that "prog.INI" names).
std::filesystem::path FindFile(const std::filesystem::path& name) {
  std::error_code ec;
  if (std::filesystem::exists(name, ec) || !name.has_filename()) return name;
  const std::filesystem::path dir = name.has_parent_path() ? name.parent_path() : ".";
  const std::string want = LowerAscii(name.filename().string());
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (LowerAscii(e.path().filename().string()) == want)
      return name.parent_path() / e.path().filename();
  return name;
}

// The file's text in code page 936; false when it cannot be read. The name is text in
// code page 936 too; the file system spells it in UTF-8.
bool ReadText(const char* fileName, std::string& text) {
  // A name handed over in the file system's own spelling is taken as it stands.
  std::filesystem::path name = rtl::Cp936ToUtf8(fileName);
  std::error_code ec;
  if (!std::filesystem::exists(name, ec) && std::filesystem::exists(fileName, ec)) name = fileName;
  std::ifstream in(FindFile(name), std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    text = AnsiString::FromUtf8(Utf16ToUtf8(bytes, 2, false)).bytes();
  else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    text = AnsiString::FromUtf8(Utf16ToUtf8(bytes, 2, true)).bytes();
  else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text = AnsiString::FromUtf8(bytes.substr(3)).bytes();
  else
    text = std::move(bytes);
  return true;
}

std::vector<Section> Parse(const std::string& text) {
  std::vector<Section> sections;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    i = end + 1;
    if (std::size_t zero = line.find('\0'); zero != std::string::npos) line.resize(zero);
    line = Trim(line);
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      std::string name = close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
      sections.push_back(Section{Trim(name), {}});
      continue;
    }
    if (sections.empty()) continue;  // lines before the first section belong to none
    Entry e;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      e.key = line;
    } else {
      e.key = Trim(line.substr(0, eq));
      e.hasValue = true;
      e.value = Trim(line.substr(eq + 1));
    }
    sections.back().entries.push_back(std::move(e));
  }
  return sections;
}

DWORD CopyOut(const std::string& s, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::size_t n = std::min<std::size_t>(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of names, each ending in a zero, the list in one more; a list that does not
// fit is cut and still ends in two zeros, and the result is then size - 2.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::string all;
  for (const std::string& n : names) {
    all += n;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
  }
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::string Unquote(const std::string& v) {
  if (v.size() > 1 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}
}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();

  std::string text;
  bool readable = fileName && ReadText(fileName, text);
  std::vector<Section> sections = readable ? Parse(text) : std::vector<Section>{};

  if (!section) {
    std::vector<std::string> names;
    for (const Section& s : sections) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  const Section* found = nullptr;
  for (const Section& s : sections)
    if (SameName(s.name, section)) {
      found = &s;
      break;
    }
  if (!key) {
    std::vector<std::string> names;
    if (found)
      for (const Entry& e : found->entries) names.push_back(e.key);
    return CopyList(names, buffer, size);
  }
  if (found)
    for (const Entry& e : found->entries)
      if (SameName(e.key, key)) {
        if (!e.hasValue) break;
        return CopyOut(Unquote(e.value), buffer, size);
      }
  return CopyOut(def, buffer, size);
}
