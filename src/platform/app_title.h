#pragma once

#include <QString>

namespace corvane {

// The process-wide application title: the caption of every message box and
// input box that is not given one of its own. Distinct from the window caption.
QString applicationTitle();
void setApplicationTitle(const QString& title);

} // namespace corvane
