#pragma once

class QWidget;

namespace qvn {

// Moves window into the middle of owner (outer bounds, frames included) without changing its size,
// visibility or stacking. Not kept on the screen: a window larger than its owner ends up above and
// to the left of it.
void CenterOver(const QWidget& owner, QWidget& window);

} // namespace qvn
