// TExcelWorkbook and TExcelWorksheet: components that hold one workbook or one worksheet
// obtained from the application. They never connect by themselves: ConnectTo attaches
// them, releasing what they held before.
#pragma once

#include "platform/office/ExcelObjects.h"
#include "platform/office/OleServer.h"

class TExcelWorkbook : public TOleServer {
 public:
  explicit TExcelWorkbook(TComponent* owner) : TOleServer(owner) {}
  const char* ClassName() const override { return "TExcelWorkbook"; }

  void Connect() override {}
  void Disconnect() override { book_.reset(); }
  void ConnectTo(_WorkbookPtr book) { book_ = std::move(book); }
  const _WorkbookPtr& DefaultInterface() const { return book_; }

  // Raise EOleException when nothing is attached.
  Sheets Worksheets() const;

 private:
  _WorkbookPtr book_;
};

class TExcelWorksheet : public TOleServer {
 public:
  explicit TExcelWorksheet(TComponent* owner) : TOleServer(owner) {}
  const char* ClassName() const override { return "TExcelWorksheet"; }

  void Connect() override {}
  void Disconnect() override { sheet_.reset(); }
  void ConnectTo(_WorksheetPtr sheet) { sheet_ = std::move(sheet); }
  const _WorksheetPtr& DefaultInterface() const { return sheet_; }

  ExcelRange Cells() const;

 private:
  _WorksheetPtr sheet_;
};

// Registers the three office components with the layout reader.
void RegisterOfficeComponents();
