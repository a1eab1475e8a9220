/*
 * Builds the tray menu once from a TrayMenu: separators become menu separators, and every other
 * entry becomes a QAction that reports its id to onItem. Each action is also recorded in items_
 * under its id, so setItemText and setItemEnabled can change it later. A plain left click on the
 * icon calls onClick.
 */
#include "tray_icon.hpp"

namespace tastora::shell {

TrayIcon::TrayIcon(const TrayMenu& menu, const QIcon& icon, const std::function<void(const std::string&)>& onItem,
                   const std::function<void()>& onClick, QObject* parent)
    : QObject(parent) {
  for (const TrayEntry& entry : menu.entries) {
    if (entry.separator) {
      menu_.addSeparator();
      continue;
    }
    QAction* action = menu_.addAction(QString::fromStdString(entry.text));
    action->setEnabled(entry.enabled);
    // The id is copied into the lambda, so the menu description need not outlive the icon.
    connect(action, &QAction::triggered, this, [onItem, id = entry.id] { onItem(id); });
    // A later entry with the same id takes the id's slot in items_, so only that action is reached
    // by id.
    items_[entry.id] = action;
  }
  icon_.setIcon(icon);
  icon_.setToolTip(QString::fromStdString(menu.tooltip));
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [onClick](QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the plain left click; double and middle clicks and the context menu do nothing.
    if (reason == QSystemTrayIcon::Trigger) onClick();
  });
  icon_.show();
}

void TrayIcon::setItemText(const std::string& id, const QString& text) {
  if (QAction* action = item(id)) action->setText(text);
}

void TrayIcon::setItemEnabled(const std::string& id, bool enabled) {
  if (QAction* action = item(id)) action->setEnabled(enabled);
}

// Unknown ids give null, which setItemText and setItemEnabled quietly ignore.
QAction* TrayIcon::item(const std::string& id) const {
  const auto found = items_.find(id);
  return found == items_.end() ? nullptr : found->second;
}

}  // namespace tastora::shell
