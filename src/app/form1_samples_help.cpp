// Placeholder handlers of the sample and help commands.
#include "app/form1.h"

void Form1::PushButton8_Click() {}
void Form1::PushButton9_Click() {}
