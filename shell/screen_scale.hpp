#pragma once

#include <QList>
#include <QRect>

namespace tastora::shell {

// One screen as Qt reports it: its geometry in logical pixels and its device pixel ratio.
struct ScreenScale {
  QRect geometry;
  qreal ratio = 1.0;
};

// A rectangle given in physical screen pixels, in the logical pixels Qt places windows in. The
// screen whose physical area holds the top-left corner decides the scale (the nearest screen when
// none does). Qt keeps each screen's top-left corner at its physical position and scales only what
// lies right of and below it, so a second screen's origin is not divided by the ratio.
QRect logicalFromPhysical(const QRect& physical, const QList<ScreenScale>& screens);

// The screens of the running application, for logicalFromPhysical.
QList<ScreenScale> currentScreens();

}  // namespace tastora::shell
