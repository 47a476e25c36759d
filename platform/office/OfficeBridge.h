// The boundary between the program and the office module (a shared library loaded at the
// first connection). Plain C++ and UTF-8 text only, so that the program itself links
// nothing of the office. A failure crosses as std::runtime_error with the office's text;
// the program side turns it into EOleException. Rows and columns here count from 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ldoffice {

// One sheet of a document.
class Sheet {
 public:
  virtual ~Sheet() = default;
  // One office call per cell; the text is always stored as text, never as a formula.
  virtual void SetText(int row, int col, const std::string& text) = 0;
  // The texts into row `row` from column `col` on, in one office call.
  virtual void SetRowTexts(int row, int col, const std::vector<std::string>& texts) = 0;
  // Any block of texts in one office call (rows of equal length).
  virtual void SetBlockTexts(int row, int col,
                             const std::vector<std::vector<std::string>>& rows) = 0;
  // Between these two, writes keep no undo and leave row heights to EndWrites: for a
  // run of many writes into a new document.
  virtual void BeginWrites() = 0;
  virtual void EndWrites() = 0;
  // What the cells hold, as texts (numbers in the office's own notation).
  virtual std::vector<std::vector<std::string>> Texts(int row, int col, int rows, int cols) = 0;
  // "empty", "value", "text" or "formula".
  virtual std::string Kind(int row, int col) = 0;
};

// One spreadsheet document that this connection added.
class Book {
 public:
  virtual ~Book() = default;
  virtual int SheetCount() = 0;
  virtual std::unique_ptr<Sheet> SheetAt(int index) = 0;
  // Both answer false, doing nothing, when the document has been closed meanwhile (its
  // user may close it in the office at any time).
  virtual bool SetTitle(const std::string& title) = 0;
  virtual std::string Title() = 0;
  virtual bool SetVisible(bool visible) = 0;
  // Closes the document without saving.
  virtual void Close() = 0;
};

// A connection to one office.
class Office {
 public:
  // Releases every reference; the office and its documents stay open.
  virtual ~Office() = default;
  // A new, empty spreadsheet document in a window of its own.
  virtual std::unique_ptr<Book> AddBook(bool visible) = 0;
  // Asks the office to end and waits at most timeoutMs for its answer (the office may ask
  // its user about unsaved documents first); then lets go of the connection either way.
  // False when the office did not answer in time (it is still asking its user).
  virtual bool Quit(int timeoutMs) = 0;
};

// The one entry point of the module: the office that listens on the named pipe, or
// nullptr when none does (yet). Throws when something else fails.
using ConnectPipeFn = Office* (*)(const char* pipeName);
inline constexpr const char* kConnectPipeSymbol = "ldoffice_connect_pipe";

}  // namespace ldoffice
