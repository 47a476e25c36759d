// The eight tables of the asset database, as the program declares them.
#pragma once

#include <string>
#include <vector>

#include "platform/dbf/Engine.h"

namespace dbftool {

struct TableDef {
  const char* file;
  std::vector<dbf::FieldDef> fields;
};

inline const std::vector<TableDef>& AssetTables() {
  static const std::vector<TableDef> tables = {
      {"ASSET.dbf",
       {{"ASSETNO", 'C', 10, 0},
        {"NAME", 'C', 20, 0},
        {"TYPE", 'C', 10, 0},
        {"DEPARTNO", 'C', 10, 0},
        {"EMPNO", 'C', 8, 0},
        {"LOCATION", 'C', 8, 0},
        {"INDATE", 'D', 8, 0},
        {"STATE", 'C', 8, 0},
        {"SPEC", 'C', 30, 0},
        {"VENDERNO", 'C', 8, 0},
        {"PRICE", 'N', 12, 2}}},
      {"VENDOR.dbf",
       {{"VENDORNO", 'C', 8, 0},
        {"NAME", 'C', 20, 0},
        {"TEL", 'C', 20, 0},
        {"FAX", 'C', 20, 0},
        {"EMAIL", 'C', 30, 0},
        {"CONTACT", 'C', 10, 0},
        {"ADDRESS", 'C', 30, 0}}},
      {"assettype.DBF", {{"TYPE", 'C', 10, 0}}},
      {"depart.dbf", {{"DEPARTNO", 'C', 10, 0}}},
      {"employee.dbf",
       {{"EMPNO", 'C', 10, 0},
        {"NAME", 'C', 10, 0},
        {"DEPARTNO", 'C', 10, 0},
        {"INDATE", 'D', 8, 0},
        {"STATE", 'C', 8, 0},
        {"BIRTHDAY", 'D', 8, 0},
        {"ID", 'C', 18, 0},
        {"TEL", 'C', 30, 0},
        {"ADDRESS", 'C', 30, 0}}},
      {"state.dbf", {{"STATE", 'C', 8, 0}}},
      {"assethistory.dbf", {{"ASSETNO", 'C', 10, 0}, {"CHANGE", 'C', 60, 0}, {"CDATE", 'D', 8, 0}}},
      {"param.dbf", {{"PARAM", 'C', 10, 0}}},
  };
  return tables;
}

// The table of that file name, spelt as above; throws dbf::Error for any other name.
inline const TableDef& AssetTable(const std::string& file) {
  for (const TableDef& t : AssetTables())
    if (t.file == file) return t;
  throw dbf::Error("no asset table " + file);
}

// Each command returns the process's exit status.
int Sample(const std::string& dir);
int Gen(long rows, const std::string& dir);

}  // namespace dbftool
