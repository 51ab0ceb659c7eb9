/*
 * Hands out the bytes of the two carried files from begin/end symbol pairs that are linked into
 * the executable. Each file's length is its end address minus its begin address, and the bytes are
 * not copied.
 */
#include "platform/resource_store.h"

#include "platform/platform_error.h"

extern "C" {
extern const char corvane_archiver_library_begin[];
extern const char corvane_archiver_library_end[];
extern const char corvane_archiver_program_begin[];
extern const char corvane_archiver_program_end[];
}

namespace corvane {

QByteArray EmbeddedResourceStore::load(CarriedFile file)
{
    // fromRawData: the bytes live in the executable for its whole life.
    switch (file) {
    case CarriedFile::ArchiverLibrary:
        return QByteArray::fromRawData(corvane_archiver_library_begin,
                                       corvane_archiver_library_end - corvane_archiver_library_begin);
    case CarriedFile::ArchiverProgram:
        return QByteArray::fromRawData(corvane_archiver_program_begin,
                                       corvane_archiver_program_end - corvane_archiver_program_begin);
    }
    // A CarriedFile value outside the two cases reaches this throw.
    throw PlatformError(QStringLiteral("The program carries no such file"));
}

} // namespace corvane
