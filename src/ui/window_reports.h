#pragma once

#include "core/report/error_sink.h"

#include <QString>

namespace corvane {

class MessageBox;

// The window's error report. Users send screenshots of it to support, who
// look the failure up by the procedure location and line it names, so every
// location and line below stays byte for byte as it is (a location's
// trailing blank included). This file is the only place that knows them.

// The support address that every report asks the user to write to.
inline const QString SupportEmail = QStringLiteral("support@harrowdel.example");

// The procedure location a step's report names, e.g.
// "in Trelmix2021/08/31.Form1.PushButton2_Click ".
QString reportLocation(const Operation& step);
// The line a step's report names.
int reportLine(const Operation& step);

// The report's text: the description, then the location and line, then the
// request to email a screenshot.
QString procedureErrorText(const QString& location, int line, const QString& description);
// The text the window shows for a failure.
QString windowReportText(const Failure& failure);

// Shows the report: caption "Application Error", exclamation icon, OK only.
void showErrorReport(MessageBox& box, const Failure& failure);

// The sink of the window: every failure is shown as that box.
class MessageBoxErrorSink : public ErrorSink {
public:
    explicit MessageBoxErrorSink(MessageBox& box) : m_box(box) {}
    void report(const Failure& failure) override;

private:
    MessageBox& m_box;
};

} // namespace corvane
