// Placeholder until the sample archives arrive.
#include "app/samples.h"

void RecordSampleList(Platform&) {}
