#pragma once

#include <QRect>

namespace qvn {

// The forms are designed in twips; the screen has 15 of them to a pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips)
{
    return twips / kTwipsPerPixel;
}

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

} // namespace qvn
