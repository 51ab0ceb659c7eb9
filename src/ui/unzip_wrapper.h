#pragma once

namespace corvane {

// The unzip library wrapper. The window creates one at start-up and releases
// it when it closes; no operation of it is used, so it has none.
class UnzipWrapper {
public:
    UnzipWrapper() = default;
};

} // namespace corvane
