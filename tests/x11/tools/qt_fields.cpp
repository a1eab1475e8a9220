// The Qt 6 counterpart of gtk_fields.c: the same four fields and the same line protocol on
// standard input ("focus NAME", "text NAME", "where NAME", "reveal", "quit"; "ready PID" once
// shown).
// Qt exposes its widgets to the accessibility bus only when the bus says accessibility is on, or
// when forced: "--a11y" forces it, as a user's QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 would.
#include <unistd.h>

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string escaped(const QString& text) {
  std::string out;
  for (char c : text.toStdString()) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The window is built top to bottom, one field after another, as it appears on screen.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--a11y") == 0) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  }
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Testfelder Qt");
  auto* normal = new QLineEdit;
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  auto* readonly = new QLineEdit("nur lesen");
  readonly->setReadOnly(true);
  auto* multi = new QPlainTextEdit;
  auto* form = new QFormLayout(&window);
  form->addRow("Normal", normal);
  form->addRow("Passwort", password);
  form->addRow("Nur lesen", readonly);
  form->addRow("Mehrzeilig", multi);
  window.resize(420, 260);
  window.move(480, 40);

  const auto field = [&](const QString& name) -> QWidget* {
    if (name == "normal") return normal;
    if (name == "password") return password;
    if (name == "readonly") return readonly;
    if (name == "multi") return multi;
    return nullptr;
  };

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stdin)) {
      app.quit();  // standard input closed: the test is gone
      return;
    }
    const QStringList words = QString::fromUtf8(buffer).trimmed().split(' ');
    QWidget* widget = words.size() == 2 ? field(words[1]) : nullptr;
    if (words[0] == "quit") {
      app.quit();
      return;
    }
    if (words[0] == "focus" && widget) {
      window.activateWindow();
      window.raise();
      widget->setFocus();
      std::puts("ok");
    } else if (words[0] == "text" && widget) {
      const QString text =
          widget == multi ? multi->toPlainText() : static_cast<QLineEdit*>(widget)->text();
      std::puts(escaped(text).c_str());
    } else if (words[0] == "reveal") {
      password->setEchoMode(QLineEdit::Normal);
      std::puts("ok");
    } else if (words[0] == "where" && widget) {
      const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
      std::printf("%d %d %d %d\n", origin.x(), origin.y(), widget->width(), widget->height());
    } else {
      std::puts("error");
    }
    std::fflush(stdout);
  });

  window.show();
  // Once the window is on the screen, as gtk_fields.c reports it.
  QTimer::singleShot(0, [] {
    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
  });
  return app.exec();
}
