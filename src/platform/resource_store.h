#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// The byte blocks carried inside the program: id 101 of type "CUSTOM" is the
// archiver's format library, id 102 its console program.
class ResourceStore {
public:
    virtual ~ResourceStore() = default;
    virtual QByteArray load(int id, const QString& type) = 0;
};

// The store of the blocks linked into this executable.
class EmbeddedResourceStore : public ResourceStore {
public:
    QByteArray load(int id, const QString& type) override;
};

} // namespace corvane
