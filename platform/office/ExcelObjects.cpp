/*
 * Turns the one-based, AnsiString view of workbooks, sheets and cells into zero-based indexes and
 * UTF-8 text for the office objects, and turns the answers back. Arguments are checked and
 * converted first, so a bad index throws before the office is asked. Each request to the office
 * then runs inside ldoffice::Call.
 */
#include "platform/office/ExcelObjects.h"

namespace {
int Index(const Variant& v, const char* what) {
  std::int64_t i = v.AsInteger();
  // Checked while still 64 bits wide, so the cast cannot cut the number: 1 gives 0, and 2147483647
  // gives 2147483646.
  if (i < 1 || i > 0x7fffffff) throw EOleException(FormatS("Invalid %s index", {what}));
  return static_cast<int>(i - 1);
}

std::vector<std::string> Utf8(const std::vector<AnsiString>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const AnsiString& t : texts) out.push_back(t.ToUtf8());
  return out;
}
}  // namespace

void ExcelRange::set_Item(const Variant& RowIndex, const Variant& ColumnIndex,
                          const Variant& Value) const {
  int row = Index(RowIndex, "row");
  int col = Index(ColumnIndex, "column");
  // Null is written as empty text, without going through AsString.
  std::string text = Value.IsNull() ? std::string() : Value.AsString().ToUtf8();
  ldoffice::Call([&] { sheet_->SetText(row, col, text); });
}

void ExcelRange::SetRow(int row, int column, const std::vector<AnsiString>& texts) const {
  int r = Index(row, "row");
  int c = Index(column, "column");
  std::vector<std::string> utf8 = Utf8(texts);
  ldoffice::Call([&] { sheet_->SetRowTexts(r, c, utf8); });
}

void ExcelRange::SetBlock(int row, int column,
                          const std::vector<std::vector<AnsiString>>& rows) const {
  int r = Index(row, "row");
  int c = Index(column, "column");
  std::vector<std::vector<std::string>> utf8;
  utf8.reserve(rows.size());
  // Rows may differ in length; each is passed on as long as it is, without padding.
  for (const auto& line : rows) utf8.push_back(Utf8(line));
  ldoffice::Call([&] { sheet_->SetBlockTexts(r, c, utf8); });
}

void ExcelRange::BeginWrites() const {
  ldoffice::Call([&] { sheet_->BeginWrites(); });
}

void ExcelRange::EndWrites() const {
  ldoffice::Call([&] { sheet_->EndWrites(); });
}

std::vector<std::vector<AnsiString>> ExcelRange::Texts(int row, int column, int rows,
                                                       int columns) const {
  int r = Index(row, "row");
  int c = Index(column, "column");
  // A block without cells gives an empty result, but only after both indexes have passed their
  // check.
  if (rows < 1 || columns < 1) return {};
  auto utf8 = ldoffice::Call([&] { return sheet_->Texts(r, c, rows, columns); });
  std::vector<std::vector<AnsiString>> out;
  for (const auto& line : utf8) {
    auto& o = out.emplace_back();
    for (const std::string& t : line) o.push_back(AnsiString::FromUtf8(t));
  }
  return out;
}

// A 1 by 1 block gets past the empty return in Texts; the indexing counts on the answer holding
// that cell.
AnsiString ExcelRange::Text(int row, int column) const { return Texts(row, column, 1, 1)[0][0]; }

std::string ExcelRange::Kind(int row, int column) const {
  int r = Index(row, "row");
  int c = Index(column, "column");
  return ldoffice::Call([&] { return sheet_->Kind(r, c); });
}

int Sheets::Count() const {
  return ldoffice::Call([&] { return book_->SheetCount(); });
}

_WorksheetPtr Sheets::get_Item(const Variant& Index_) const {
  int i = Index(Index_, "sheet");
  return ldoffice::Call([&] {
    // Each call makes a new _Worksheet, so asking twice for one index gives two distinct objects.
    return std::make_shared<_Worksheet>(std::shared_ptr<ldoffice::Sheet>(book_->SheetAt(i)));
  });
}

AnsiString _Workbook::Caption() const {
  return AnsiString::FromUtf8(ldoffice::Call([&] { return book_->Title(); }));
}

void _Workbook::Close() {
  // book_ stays set; this object lets go of it only when it is destroyed.
  ldoffice::Call([&] { book_->Close(); });
}
