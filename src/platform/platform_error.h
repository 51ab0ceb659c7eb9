#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

// The one failure type of Corvane. It carries the platform's own description of
// what went wrong and, where a caller decides on it, a run-time error number
// in Corvane's numbering (53 file not found, 70 permission denied, 76 path
// not found, 6 overflow, ...). 0 means "no particular number".
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& description, int number = 0)
        : std::runtime_error(description.toStdString()), m_description(description), m_number(number)
    {
    }

    const QString& description() const { return m_description; }
    int number() const { return m_number; }

    // Well-known run-time error numbers.
    static constexpr int Overflow = 6;
    static constexpr int FileNotFound = 53;
    static constexpr int PermissionDenied = 70;
    static constexpr int PathNotFound = 76;

    // Builds the failure for a failed system call from errno, with the
    // system's wording and the matching run-time error number.
    static PlatformError fromErrno(int err, const QString& what);

private:
    QString m_description;
    int m_number;
};

} // namespace corvane
