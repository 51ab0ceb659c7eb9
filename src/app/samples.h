#pragma once

struct Platform;

// Records the files of the samples folder beside the program in the setting
// "Snapshot". Failures go to the caller.
void RecordSampleList(Platform& platform);
