#pragma once

namespace corvane {

// Lets pending window events run. Long loops call it as often as they like:
// the real pump only processes events when some 15 ms have passed since it
// last did, so the loops stay fast and the window stays painted.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void yield() = 0;
    // Processes events now, whatever the throttle says.
    virtual void yieldNow() = 0;
};

} // namespace corvane
