/*
 * Centres in doubles and rounds only the final corner: an owner 101 wide at left 0 puts a window
 * 50 wide at 25.5, so 26.
 */
#include "app/center_over.h"

#include <QWidget>
#include <cmath>

namespace qvn {

void CenterOver(const QWidget& owner, QWidget& window)
{
    const QRect outer = owner.frameGeometry();
    const QRect moved = window.frameGeometry();
    const double top = outer.top() + outer.height() / 2.0 - moved.height() / 2.0;
    const double left = outer.left() + outer.width() / 2.0 - moved.width() / 2.0;
    window.move(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
}

} // namespace qvn
