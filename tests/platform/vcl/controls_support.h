// Shared by the controls' tests: a window class whose handlers note what reached them, and a
// fixture with the application object and the registered classes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"
#include "platform/vcl/TreeView.h"

namespace controls_test {

inline std::string U8(const AnsiString& s) { return s.ToUtf8(); }
inline AnsiString A(const char* utf8) { return AnsiString::FromUtf8(utf8); }

// Bytes as a layout writes binary data.
inline std::string Hex(const QByteArray& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class TControlsForm : public TForm {
 public:
  explicit TControlsForm(TComponent* owner) : TForm(owner) {
    Handler("Clicked", &TControlsForm::Clicked);
    Handler("TreeChanged", &TControlsForm::TreeChanged);
    Handler("Fails", &TControlsForm::Fails);
  }
  const char* ClassName() const override { return "TControlsForm"; }

  void Clicked(TObject* sender) {
    auto* c = dynamic_cast<TComponent*>(sender);
    log.push_back("click " + (c ? U8(c->Name()) : std::string("?")));
  }
  void TreeChanged(TObject* sender, TTreeNode* node) {
    log.push_back("change " + (node ? U8(node->Text()) : std::string("(none)")) +
                  (sender == FindComponent("Tree1") ? "" : " from elsewhere"));
  }
  void Fails(TObject*) { throw EDatabaseError("Cannot do that"); }

  template <class C>
  C* Find(const char* name) const {
    return dynamic_cast<C*>(FindComponent(AnsiString(name)));
  }

  std::vector<std::string> log;
};

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterVclComponents(); }
  void SetUp() override { app_ = std::make_unique<TApplication>(); }
  void TearDown() override {
    delete form_;
    form_ = nullptr;
    app_.reset();
  }
  // Builds a window from layout text; the test owns it through the fixture.
  TControlsForm* Make(const std::string& layout) {
    delete form_;
    form_ = CreateWindowFromText<TControlsForm>(nullptr, layout);
    return form_;
  }

  std::unique_ptr<TApplication> app_;
  TControlsForm* form_ = nullptr;
};

}  // namespace controls_test
