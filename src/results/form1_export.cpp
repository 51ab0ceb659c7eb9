// Placeholder handlers of the export commands; replaced by the export work.
#include "app/form1.h"

void Form1::PushButton6_Click() {}
void Form1::PushButton3_Click() {}
void Form1::ListView2_ToggleChecks() {}
