/*
 * Reads INI values through the profile function and takes apart the paths that name files.
 * ReadString keeps nothing between calls: each one hands the path over and the file is read and
 * parsed again, so an edit on disk shows at the next read. Both path functions rest on Scan.
 */
#include "platform/inifiles/IniFiles.h"

#include <string>

#include "platform/inifiles/Profile.h"

namespace {
constexpr DWORD kBufferSize = 2048;

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Positions of the last "/" and of the last "." after it, as single-byte characters.
void Scan(const std::string& s, std::size_t& lastSep, std::size_t& lastDot) {
  lastSep = lastDot = std::string::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c) && i + 1 < s.size()) {
      ++i;  // the trail byte is part of this character
      continue;
    }
    if (c == '/') {
      lastSep = i;
      // A dot in a directory name is no extension: "a.b/c" ends with no dot, so ChangeFileExt
      // appends.
      lastDot = std::string::npos;
    } else if (c == '.') {
      lastDot = i;
    }
  }
}
}  // namespace

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& defaultValue) const {
  char buffer[kBufferSize];
  DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(), buffer,
                                     kBufferSize, fileName_.c_str());
  return AnsiString(std::string(buffer, n));
}

AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext) {
  std::size_t sep, dot;
  Scan(path.bytes(), sep, dot);
  std::string s = path.bytes();
  // The dot goes too, so ext must bring its own: "a.exe" with ".ini" gives "a.ini".
  if (dot != std::string::npos) s.resize(dot);
  return AnsiString(s + ext.bytes());
}

AnsiString ExtractFilePath(const AnsiString& path) {
  std::size_t sep, dot;
  Scan(path.bytes(), sep, dot);
  return sep == std::string::npos ? AnsiString() : AnsiString(path.bytes().substr(0, sep + 1));
}
