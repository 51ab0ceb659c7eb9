// Placeholder handlers of the results list; replaced by the listing work.
#include "app/form1.h"

void Form1::PushButton7_Click() {}
void Form1::ListView2_DblClick() {}
void Form1::ListView2_KeyDown(int, Qt::KeyboardModifiers) {}
