#include "overlay_window.hpp"

namespace tastora::shell {

// The desktop window manager composes every window; transparent pixels are always blended.
bool transparencyIsDrawn() { return true; }

}  // namespace tastora::shell
