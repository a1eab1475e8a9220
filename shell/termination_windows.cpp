#include "termination.hpp"

namespace tastora::shell {

// A windowed program without console receives no termination signals; Windows ends it with
// WM_QUERYENDSESSION/WM_ENDSESSION, which Qt already turns into a regular quit.
void quitOnTerminationRequest(QObject*) {}

}  // namespace tastora::shell
