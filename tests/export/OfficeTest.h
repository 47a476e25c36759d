// The office side of an export test: a headless office of the test's own and the
// application, workbook and worksheet components that an export writes through. Without an
// office the test is skipped.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/office/ExcelApplication.h"
#include "platform/office/ExcelWorkbook.h"
#include "tests/platform/office/TestOffice.h"

namespace exporttest {

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LD_SKIP_WITHOUT_OFFICE();
    office_ = std::make_unique<ldtest::TestOffice>();
    app_.PipeName = office_->Pipe();
    app_.AutoQuit = false;
  }
  void TearDown() override {
    sheet_.Disconnect();
    book_.Disconnect();
    app_.Disconnect();
    office_.reset();
  }

  std::unique_ptr<ldtest::TestOffice> office_;
  TExcelApplication app_{nullptr};
  TExcelWorkbook book_{nullptr};
  TExcelWorksheet sheet_{nullptr};
};

}  // namespace exporttest
