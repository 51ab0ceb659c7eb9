#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// The files carried inside the program.
enum class CarriedFile {
    ArchiverLibrary, // the archiver's format library
    ArchiverProgram, // the archiver's console program
};

// Where the carried files' bytes come from.
class ResourceStore {
public:
    virtual ~ResourceStore() = default;
    virtual QByteArray load(CarriedFile file) = 0;
};

// The store of the blocks linked into this executable.
class EmbeddedResourceStore : public ResourceStore {
public:
    QByteArray load(CarriedFile file) override;
};

} // namespace corvane
