#pragma once

class QObject;

namespace corvane {

// Screen readers and other assistive technology: the changes a control tells
// them of itself, beyond what Qt tells them. The desktop passes each on while
// assistive technology is active; tests record them instead (on the offscreen
// platform none is ever active to hear them).
class AssistiveTechnology {
public:
    enum class Change {
        // The selection within a table changed, however many cells it
        // touched: the cells tell which are selected.
        SelectionWithin,
    };
    virtual ~AssistiveTechnology() = default;
    virtual void tell(QObject* control, Change change) = 0;
};

} // namespace corvane
