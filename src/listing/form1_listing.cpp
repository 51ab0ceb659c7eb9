// Placeholder handlers of the listing run; replaced by the listing work.
#include "app/form1.h"

void Form1::PushButton2_Click() {}
void Form1::ListExtractedFiles(const QString&, const QString&) {}
