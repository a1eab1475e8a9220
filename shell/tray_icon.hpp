#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <map>
#include <string>

#include "tastora/shell_port.hpp"

namespace tastora::shell {

// The notification-area icon and its menu, built from the service's description. Where the
// desktop has no notification area the menu still exists, and the icon docks once one appears.
class TrayIcon final : public QObject {
  Q_OBJECT
 public:
  TrayIcon(const TrayMenu& menu, const QIcon& icon, const std::function<void(const std::string&)>& onItem,
           const std::function<void()>& onClick, QObject* parent);

  void setItemText(const std::string& id, const QString& text);
  void setItemEnabled(const std::string& id, bool enabled);
  QAction* item(const std::string& id) const;
  const QMenu& menu() const { return menu_; }

 private:
  QMenu menu_;
  QSystemTrayIcon icon_;
  std::map<std::string, QAction*> items_;
};

}  // namespace tastora::shell
