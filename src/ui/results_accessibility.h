#pragma once

namespace corvane {

// Makes the results list known to assistive technology (screen readers) as
// a table whose selection is the one the user sees: both parts of its
// ResultsSelection. Qt's own table interface asks the selection model's
// ranges alone, which do not hold the rows the find bar selected. Installs
// the list's interface factory once; more calls do nothing. A ResultsView
// calls it before anything can ask for its interface.
void installResultsAccessibility();

} // namespace corvane
