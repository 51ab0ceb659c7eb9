#pragma once

#include "platform/mapped_file.h"

namespace corvane {

// Whether a 7z archive's start header holds: the format version the archiver
// reads (major 0), the start header's CRC, and a next header that lies
// inside the file, ends it, and matches its own CRC. The archiver refuses
// an archive whose start header fails these, or warns of data after it;
// libarchive reads on regardless. A packed header must be the archiver's
// usual kind (one LZMA stream with its CRC) and decode to its very end.
bool sevenZipHeadersHold(const MappedFile& archive);

} // namespace corvane
