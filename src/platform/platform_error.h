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

    // A failure that concerns one path: description is the text the window
    // shows, subject the path and reason the rest, for a command-line line
    // "PATH: reason".
    PlatformError(const QString& description, int number, const QString& subject, const QString& reason)
        : std::runtime_error(description.toStdString()), m_description(description), m_number(number),
          m_subject(subject), m_reason(reason)
    {
    }

    const QString& description() const { return m_description; }
    int number() const { return m_number; }
    // The path the failure concerns; empty when it names none apart.
    const QString& subject() const { return m_subject; }
    // The reason without the path; empty when there is no subject.
    const QString& reason() const { return m_reason; }

    // Well-known run-time error numbers.
    static constexpr int Overflow = 6;
    static constexpr int DivisionByZero = 11;
    static constexpr int BadFileNameOrNumber = 52;
    static constexpr int FileNotFound = 53;
    static constexpr int DiskFull = 61;
    static constexpr int PermissionDenied = 70;
    static constexpr int PathNotFound = 76;
    static constexpr int IndexOutOfBounds = 35600;

    // Builds the failure for a failed system call from errno, with the
    // system's wording and the matching run-time error number; what (when
    // given) is its subject.
    static PlatformError fromErrno(int err, const QString& what);

private:
    QString m_description;
    int m_number;
    QString m_subject;
    QString m_reason;
};

} // namespace corvane
