#pragma once

#include <QObject>

#include <csignal>
#include <iterator>
#include <memory>

class QSocketNotifier;

namespace corvane {

// Turns SIGINT, SIGTERM and SIGHUP into a request to stop, delivered on the
// event loop: the handler only writes the signal's number into a pipe (all
// it may safely do), and a notifier on the pipe's other end emits
// stopRequested() where the listing can be stopped like on any other event
// (the lister cancels its run; the window aborts it and ends at once).
// Only the first signal is passed on; later ones are absorbed while the
// stop, which is prompt, completes. One instance at a time; the previous
// handlers come back when it goes.
class SignalStop : public QObject {
    Q_OBJECT
public:
    explicit SignalStop(QObject* parent = nullptr);
    ~SignalStop() override;

    // The first signal received, 0 while none was.
    int signalNumber() const { return m_signal; }

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[std::size(Signals)] = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_signal = 0;
};

} // namespace corvane
