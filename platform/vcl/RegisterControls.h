// Registers the controls (tree, menus, tool bar, panels, pages, labels, pictures) with the
// layout reader; RegisterVclComponents calls it.
#pragma once

void RegisterVclControls();
