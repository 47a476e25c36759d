#include "history/AssetHistory.h"

ThistoryForm* historyForm = nullptr;

ThistoryForm::ThistoryForm(TComponent* owner) : TForm(owner) {
  Layout(":/layouts/assethistory.dfm");
}
