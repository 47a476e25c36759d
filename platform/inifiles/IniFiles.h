// TIniFile: the classic INI file class. It holds only the path and reads each value
// through GetPrivateProfileStringA with a buffer of 2048 bytes, so a value gives at most
// its first 2047 bytes. Nothing here writes the file.
#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

class TIniFile : public TObject {
 public:
  explicit TIniFile(const AnsiString& fileName) : fileName_(fileName) {}
  const char* ClassName() const override { return "TIniFile"; }
  const AnsiString& FileName() const { return fileName_; }
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                        const AnsiString& defaultValue) const;

 private:
  AnsiString fileName_;
};

// Paths of the program's own files, in the classic manner, with "/" as the directory
// separator of this platform. A path is text in code page 936 like every AnsiString (the
// program's own path is AnsiString::FromUtf8 of the name the file system gives, not its
// bytes): a byte that is the second byte of a double-byte character never counts as a
// separator or as the extension's dot, which would misread UTF-8 bytes ("/资/" hides its
// "/").
//
// The path with the extension of its file name (from its last "." after the last "/")
// replaced by ext, or with ext appended when the file name has none.
AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext);
// The path up to and including its last "/" (empty when there is none).
AnsiString ExtractFilePath(const AnsiString& path);
