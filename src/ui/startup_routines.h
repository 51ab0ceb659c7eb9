#pragma once

#include <QString>

namespace corvane {

struct Platform;
class MainWindow;

// The maker's home page; its contact page is this + "/contact/".
inline const QString HomePageAddress = QStringLiteral("https://www.harrowdel.example");
inline const QString ProductTitle = QStringLiteral("Corvane");

// The application title derived from a product title: cut at the last blank
// (at least once when there is one) until it is at most 40 characters.
QString applicationTitleFor(const QString& productTitle);
void applyProductTitle();

// Opens the home page on about one start in a hundred (a draw of 7 in 1..100).
void visitHomePageAtRandom(Platform& platform);

// Applies the skin file "x/o.cjs" beside the program when it is there.
void applyOptionalSkin(MainWindow& form);

} // namespace corvane
