#include "platform/resource_store.h"

#include "platform/platform_error.h"

extern "C" {
extern const char corvane_archiver_library_begin[];
extern const char corvane_archiver_library_end[];
extern const char corvane_archiver_program_begin[];
extern const char corvane_archiver_program_end[];
}

namespace corvane {

QByteArray EmbeddedResourceStore::load(int id, const QString& type)
{
    if (type != QLatin1String("CUSTOM"))
        throw PlatformError(QStringLiteral("Resource type \"%1\" not found in the program").arg(type));
    // fromRawData: the bytes live in the executable for its whole life.
    if (id == 101)
        return QByteArray::fromRawData(corvane_archiver_library_begin,
                                       corvane_archiver_library_end - corvane_archiver_library_begin);
    if (id == 102)
        return QByteArray::fromRawData(corvane_archiver_program_begin,
                                       corvane_archiver_program_end - corvane_archiver_program_begin);
    throw PlatformError(QStringLiteral("Resource with identifier %1 not found in the program").arg(id));
}

} // namespace corvane
