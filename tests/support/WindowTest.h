// The frame of a window test over the asset database: the component classes registered,
// the tables written afresh and an application object that owns the windows the test makes
// (so that they and their tables are gone before the next test writes the files).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/db/Register.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/Register.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"
#include "tests/support/AssetFiles.h"

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterVclComponents();
    RegisterDbComponents();
    RegisterDbCtrlsComponents();
  }
  void SetUp() override { Restart(); }
  void TearDown() override { app_.reset(); }
  // Ends the windows, writes the tables empty and starts a new application object.
  void Restart() {
    app_.reset();
    assetfiles::FreshTables();
    app_ = std::make_unique<TApplication>();
    app_->SetTitle("Zentavo Computer Asset Management System");
  }
  std::unique_ptr<TApplication> app_;
};

// The texts that a grid's column shows, row by row: the records that the grid holds in its
// window of the data set, from its top row.
inline std::vector<std::string> ColumnTexts(TDBGrid* grid, int column) {
  TDataSet* ds = grid->DataSource()->DataSet();
  TField* field = grid->Fields(column);
  std::vector<std::string> out;
  if (!ds || !field || ds->IsEmpty()) return out;
  const int old = ds->ActiveBufferIndex();
  for (int i = 0; i < ds->BufferedCount(); ++i) {
    ds->SetActiveBufferIndex(i);
    out.push_back(field->DisplayText().ToUtf8());
  }
  ds->SetActiveBufferIndex(old);
  return out;
}

// The column titles of a grid: its fields' display names.
inline std::vector<std::string> ColumnTitles(TDBGrid* grid) {
  std::vector<std::string> out;
  for (int i = 0; i < grid->FieldCount(); ++i)
    out.push_back(grid->Fields(i)->DisplayName().ToUtf8());
  return out;
}
