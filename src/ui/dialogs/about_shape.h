#pragma once
// The outline of the About picture: the picture less a one-pixel margin, with
// rounded corners, as bands of rectangles.

#include <QRegion>
#include <QSize>

namespace korvane::ui {

// The picture the outline belongs to.
inline constexpr QSize kAboutPictureSize{400, 270};

QRegion AboutShape();

}  // namespace korvane::ui
