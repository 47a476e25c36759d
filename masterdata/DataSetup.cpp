#include "masterdata/DataSetup.h"

TsetupForm* setupForm = nullptr;

TsetupForm::TsetupForm(TComponent* owner) : TForm(owner) { Layout(":/layouts/datasetup.dfm"); }
