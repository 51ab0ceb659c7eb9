#pragma once

#include <QString>

namespace corvane {

// Modal message boxes. Answers are numbered: 1 OK, 6 Yes, 7 No.
class MessageBox {
public:
    enum Icon { NoIcon, Warning, Information, Critical, Question };
    enum Buttons { OkOnly, YesNo };
    enum Answer { Ok = 1, Yes = 6, No = 7 };

    virtual ~MessageBox() = default;
    // An empty caption shows the application title. defaultButton is one of
    // the Answer values that the buttons offer.
    virtual int show(const QString& text, const QString& caption, Icon icon, Buttons buttons, int defaultButton) = 0;
};

} // namespace corvane
