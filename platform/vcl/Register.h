// Registers the window framework's component classes with the layout reader's class
// registry. The program and the tests call it once before creating windows (registration
// by static initialisers is dropped from static libraries).
#pragma once

void RegisterVclComponents();
