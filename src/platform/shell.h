#pragma once

#include <QString>

namespace corvane {

// Hands an address or a folder to the desktop's default handler.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void openUrl(const QString& address) = 0;
    virtual void openFolder(const QString& folder) = 0;
};

} // namespace corvane
