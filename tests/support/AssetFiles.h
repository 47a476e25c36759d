// The asset database of a window test: a private engine configuration, the alias "asset"
// (which every window's tables name) over a folder of the test program's own, and the eight
// tables written afresh by each test, empty or with the records it gives.
#pragma once

#include <string>
#include <vector>

namespace assetfiles {

// Writes the eight tables empty, in place of what an earlier test left, and returns the
// folder. No table of them may be open.
std::string FreshTables();

// Appends a record to one of the tables: the values in the file's field order, text in
// UTF-8, dates as YYYYMMDD, numbers as decimal text; "" leaves a field blank and missing
// values at the end are blank too.
void AddRecord(const char* file, const std::vector<std::string>& values);

// Removes a table's file, so that opening it fails.
void RemoveTable(const char* file);

// Moves a table's file aside, so that opening it fails, and back again.
void HideTable(const char* file);
void RestoreTable(const char* file);

}  // namespace assetfiles
