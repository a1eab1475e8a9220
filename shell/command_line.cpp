#include "command_line.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace tastora::shell {
namespace {

// How one of Qt's own options takes its value: not at all, as the next argument, only glued on
// with "=", or either way.
enum class Value { None, Next, Glued, NextOrGlued };

struct QtOption {
  std::string_view name;
  Value value;
};

// The options QGuiApplication, QApplication and the X11 platform plugin take out of the command
// line themselves. They stay usable (a user may need -platform wayland or -style=Fusion); anything
// Qt would not recognise would silently remain and is refused instead.
constexpr QtOption kQtOptions[] = {
    {"platform", Value::Next},        {"platformpluginpath", Value::Next},
    {"platformtheme", Value::Next},   {"plugin", Value::Next},
    {"qwindowgeometry", Value::Next}, {"qwindowicon", Value::Next},
    {"qwindowtitle", Value::Next},    {"session", Value::Next},
    {"reverse", Value::None},         {"qmljsdebugger", Value::Glued},
    {"style", Value::NextOrGlued},    {"stylesheet", Value::NextOrGlued},
    {"widgetcount", Value::None},     {"display", Value::Next},
    {"geometry", Value::Next},        {"name", Value::Next},
    {"visual", Value::Next},          {"sync", Value::None},
    {"nograb", Value::None},          {"dograb", Value::None},
};

const QtOption* findQtOption(std::string_view name) {
  const auto* found = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                   [name](const QtOption& option) { return option.name == name; });
  return found == std::end(kQtOptions) ? nullptr : found;
}

std::string quoted(const std::string& text) { return "\u201e" + text + "\u201c"; }

CommandLine refuse(std::string problem) { return {CommandLine::Action::Refuse, std::move(problem)}; }

// What is wrong with the Qt option at args[i], if anything; moves i past a value given as the
// next argument.
std::optional<std::string> qtOptionProblem(const std::vector<std::string>& args, std::size_t& i) {
  const std::string& arg = args[i];
  if (arg.size() < 2 || arg[0] != '-') return "unerwartetes Argument " + quoted(arg);

  // Qt reads "--platform" like "-platform".
  std::string_view name(arg);
  name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
  const std::size_t equals = name.find('=');
  const bool glued = equals != std::string_view::npos;
  const QtOption* option = findQtOption(name.substr(0, equals));
  if (option == nullptr) return "unbekannte Option " + quoted(arg);
  const bool takesGlued = option->value == Value::Glued || option->value == Value::NextOrGlued;
  const bool takesNext = option->value == Value::Next || option->value == Value::NextOrGlued;
  // A spelling Qt does not take out (e.g. "-platform=xcb") would be left over unnoticed.
  if (glued ? !takesGlued : option->value == Value::Glued) return "unbekannte Option " + quoted(arg);
  if (!glued && takesNext) {
    if (i + 1 == args.size()) return "der Option " + quoted(arg) + " fehlt ihr Wert";
    ++i;
  }
  return std::nullopt;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& args) {
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The engine reads everything after this marker as its own switches.
    if (arg == "--webEngineArgs") break;
    if (arg == "--minimized") continue;
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    if (auto problem = qtOptionProblem(args, i)) return refuse(std::move(*problem));
  }
  if (help) return {CommandLine::Action::Help, {}};
  if (version) return {CommandLine::Action::Version, {}};
  return {};
}

std::string versionText() { return "Tastora " TASTORA_VERSION "\n"; }

std::string helpText() {
  return "Aufruf: tastora [--minimized]\n"
         "\n"
         "Tastora-Trainer: übt bei allem mit, was du schreibst.\n"
         "Ein Tipptrainer für das Zehnfingersystem auf deutscher (QWERTZ) oder US-Tastatur\n"
         "(QWERTY). Alle Übungsdaten bleiben auf diesem Computer.\n"
         "\n"
         "Optionen:\n"
         "  --minimized    ohne Fenster starten, nur mit dem Symbol im Infobereich\n"
         "                 (so startet Tastora mit der Anmeldung)\n"
         "  -h, --help     diese Hilfe zeigen\n"
         "  --version      die Version zeigen\n"
         "\n"
         "Die üblichen Qt-Optionen wie -platform oder -style gelten wie bei jedem\n"
         "Qt-Programm; alles nach --webEngineArgs geht unverändert an die Web-Engine.\n"
         "Als root gestartet schaltet Tastora die Sandbox der Web-Engine ab.\n"
         "\n"
         "Einstellungen für Tests und Fehlersuche (Umgebungsvariablen):\n"
         "  TASTORA_WEB_ROOT=ORDNER       die Seiten aus diesem Ordner laden\n"
         "  TASTORA_DOWNLOAD_DIR=ORDNER   Exporte ohne Dialog in diesem Ordner speichern\n"
         "  TASTORA_AUTO_CONFIRM=1        Rückfragen selbst mit Ja beantworten\n"
         "  TASTORA_GPU=1                 mit Grafikbeschleunigung zeichnen\n"
         "\n"
         "Fragen und Fehlermeldungen: hilfe@tastora.de\n";
}

std::optional<int> answerCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const CommandLine line = readCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::Start:
      return std::nullopt;
    case CommandLine::Action::Help:
      std::fputs(helpText().c_str(), out);
      std::fflush(out);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(versionText().c_str(), out);
      std::fflush(out);
      return 0;
    case CommandLine::Action::Refuse:
      std::fprintf(err, "tastora: %s\nMehr dazu: tastora --help\n", line.problem.c_str());
      std::fflush(err);
      return kUsageError;
  }
  return std::nullopt;
}

}  // namespace tastora::shell
