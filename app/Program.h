// The program block of ledgerdesk: the application's title, the four windows of the system
// created in their order, the message loop, and the end of the program. Returns the exit
// code: 0 after a normal end, 1 after an error that escaped start-up.
#pragma once

int LedgerdeskMain(int argc, char** argv);
