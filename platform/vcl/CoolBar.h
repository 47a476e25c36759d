// TCoolBar: a strip of bands, each holding one control (a tool bar), over a QFrame.
//
// The bands stand one after another from the left; each band has a grip of 9 pixels before
// its control, the last band takes the rest of the width, and a control keeps its own height,
// centred in the strip. The band collection is read from the layout (`Bands = < item
// Control = ToolBar1 Width = 615 end >`); band pictures and texts are not shown.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class TCoolBand {
 public:
  TControl* Control = nullptr;
  int Width = 0;
  int MinHeight = 25;
  bool Break = false;
  bool Visible = true;
  int ImageIndex = -1;
  AnsiString Text;

 private:
  friend class TCoolBar;
  std::string controlName_;
};

class TCoolBar : public TWinControl {
 public:
  explicit TCoolBar(TComponent* owner);
  ~TCoolBar() override;

  const char* ClassName() const override { return "TCoolBar"; }

  int BandCount() const { return static_cast<int>(bands_.size()); }
  TCoolBand& Bands(int index) { return bands_.at(static_cast<std::size_t>(index)); }
  TCoolBand& AddBand(TControl* control, int width);

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

  static constexpr int kGripWidth = 9;

 protected:
  void AlignControls(QRect rect) override;

 private:
  std::vector<TCoolBand> bands_;
};
