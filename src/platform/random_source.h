#pragma once

namespace corvane {

// Pseudo-random numbers, seeded from the clock.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seedFromClock() = 0;
    // A uniform number in [0, 1).
    virtual double next() = 0;
};

} // namespace corvane
