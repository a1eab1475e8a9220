#include "hint_bubble.hpp"

namespace tastora::imf {

// Built without the Wayland client and drawing libraries: the hint goes to the engine alone.
std::shared_ptr<HintBubble> openHintBubble() { return nullptr; }

}  // namespace tastora::imf
