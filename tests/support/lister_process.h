#pragma once

#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// One test's folder for lister runs: a TestFolder with a folder "temp" in
// it, the TEMP a test hands the lister, and with ThisProcessToo this
// process's TEMP as well while it lives (for the window's runs in the test).
// leftInTemp() says what the runs left there.
class ListerFolder {
public:
    enum class Temp { ListerOnly, ThisProcessToo };
    explicit ListerFolder(Temp scope = Temp::ListerOnly);
    ListerFolder(const ListerFolder&) = delete;
    ListerFolder& operator=(const ListerFolder&) = delete;
    // The folder and its "temp" were made.
    bool isValid() const { return m_made; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    QString temp() const { return m_temp; }
    // Every entry in temp (hidden ones too), by name.
    QStringList leftInTemp() const;

private:
    TestFolder m_folder;
    QString m_temp;
    bool m_made = false;
    std::optional<EnvironmentValue> m_ownTemp; // declared last: TEMP is put back before the folder goes
};

// What one run of the command-line lister did.
struct ListerRun {
    bool ended = false; // false: it was still running at the timeout and was killed
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the lister program with arguments and TEMP set to temp, and waits
// for its end (killing it after timeoutMs).
ListerRun runLister(const QString& program, const QStringList& arguments, const QString& temp, int timeoutMs = 180000);

// The same with standard input fed with input (then closed), and the given
// standard descriptors closed in the lister before it starts.
ListerRun runListerWithInput(const QString& program, const QStringList& arguments, const QString& temp,
                             const QByteArray& input, const QList<int>& closedDescriptors = {}, int timeoutMs = 180000);

// The lines of a text, each without its end, in order; the text must end
// with a line end (else the last entry says it does not).
QList<QByteArray> linesEndedBy(const QByteArray& text, const QByteArray& end);

// A path's file-name bytes.
QByteArray bytesOf(const QString& path);

} // namespace corvane
