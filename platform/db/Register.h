// Makes the table layer's classes known to the layout reader by their class names.
#pragma once

void RegisterDbComponents();
