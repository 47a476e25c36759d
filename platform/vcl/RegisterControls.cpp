/*
 * Gives the layout reader's registry one factory for each control class, filed under the class
 * name that layouts use.
 */
#include "platform/vcl/RegisterControls.h"

#include "platform/rtl/Classes.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/CoolBar.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/ImageList.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/TreeView.h"

namespace {
template <class C>
void Add(const char* name) {
  // The lambda captures nothing; the class is fixed by the template argument, so each
  // instantiation is a separate factory. Each call makes a new component and hands the owner to
  // its constructor.
  RegisterComponentClass(name, [](TComponent* owner) -> TComponent* { return new C(owner); });
}
}  // namespace

void RegisterVclControls() {
  Add<TButton>("TButton");
  Add<TCoolBar>("TCoolBar");
  Add<TImage>("TImage");
  Add<TImageList>("TImageList");
  Add<TLabel>("TLabel");
  Add<TMainMenu>("TMainMenu");
  Add<TMenuItem>("TMenuItem");
  Add<TPageControl>("TPageControl");
  Add<TPanel>("TPanel");
  Add<TSplitter>("TSplitter");
  Add<TTabSheet>("TTabSheet");
  Add<TToolBar>("TToolBar");
  Add<TToolButton>("TToolButton");
  Add<TTreeView>("TTreeView");
}
