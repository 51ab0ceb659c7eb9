#pragma once

#include <QString>

#include <vector>

namespace corvane {

// The main window's fixed layout in twips (15 twips make one pixel).
struct ControlPlacement {
    QString name;
    int left, top, width, height;
    int tab;
    QString caption; // button caption, or the list's column header
};

constexpr int TwipsPerPixel = 15;
constexpr int ClientWidthTwips = 8040;
constexpr int ClientHeightTwips = 8205;

inline int twipsToPixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

const std::vector<ControlPlacement>& windowLayout();

} // namespace corvane
