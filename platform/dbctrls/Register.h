// Makes the data grid and the navigator known to the layout reader by their class names.
#pragma once

void RegisterDbCtrlsComponents();
