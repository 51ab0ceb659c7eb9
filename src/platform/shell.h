#pragma once

#include <QString>

namespace corvane {

// Hands an address, a folder or a file to the desktop's default handler.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void openUrl(const QString& address) = 0;
    virtual void openFolder(const QString& folder) = 0;
    // Opens a local file with the application the desktop has for its type.
    virtual void openFile(const QString& path) = 0;
};

} // namespace corvane
