// ledgerdesk: the register of an organisation's computer assets.
#include "app/Program.h"

int main(int argc, char** argv) { return LedgerdeskMain(argc, argv); }
