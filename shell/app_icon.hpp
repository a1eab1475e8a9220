#pragma once

#include <QIcon>
#include <QString>

namespace tastora::shell {

// The program's icon from logo.svg in the web root. Without Qt's SVG support (a separate package)
// a drawn stand-in in the same colours is used.
QIcon appIcon(const QString& webRoot);

}  // namespace tastora::shell
