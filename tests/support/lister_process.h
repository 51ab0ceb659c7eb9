#pragma once

#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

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
