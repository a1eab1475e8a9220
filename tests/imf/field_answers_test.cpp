#include "field_answers.hpp"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tastora::imf {
namespace {

// The examination's view of one field, answered from what the bus and the engine said.
class ReadField final : public capture::FocusedElement {
 public:
  ReadField(BusField bus, EngineFacts engine) : bus_(std::move(bus)), engine_(std::move(engine)) {}
  std::optional<capture::ElementKind> kind() override { return fieldKind(bus_); }
  std::optional<bool> isPassword() override { return fieldIsPrivate(bus_, engine_); }
  std::optional<bool> isEnabled() override { return fieldIsEnabled(bus_); }
  capture::ReadOnly readOnly() override { return fieldReadOnly(bus_); }
  std::optional<std::uint32_t> processId() override { return 4242; }
  std::optional<capture::Rect> boundingRectangle() override { return std::nullopt; }
  std::optional<std::vector<double>> caretRangeRectangles() override { return std::nullopt; }
  std::optional<std::vector<double>> caretCharacterRectangles() override { return std::nullopt; }

 private:
  BusField bus_;
  EngineFacts engine_;
};

class OneField final : public capture::FocusSession {
 public:
  explicit OneField(std::shared_ptr<capture::FocusedElement> element)
      : element_(std::move(element)) {}
  std::shared_ptr<capture::FocusedElement> focusedElement() override { return element_; }
  bool sameElement(capture::FocusedElement&, capture::FocusedElement&) override { return true; }
  std::string processPath(std::uint32_t) override { return "/usr/bin/gnome-text-editor"; }
  std::uint32_t ownProcessId() override { return 1; }
  std::optional<capture::Rect> systemCaret() override { return std::nullopt; }
  capture::Monitor monitorNear(capture::Point) override { return {}; }

 private:
  std::shared_ptr<capture::FocusedElement> element_;
};

// The engine's facts after it announced a field with these flags.
EngineFacts engineSaid(const std::string& framework, std::uint8_t flags) {
  EngineLink link;
  link.connected(true);
  link.hello(Hello{kProtocolVersion, framework});
  link.focus(Focus{static_cast<std::uint8_t>(kFocusIn | kFocusNew | flags), 0, 0, 0, 0, 100});
  return link.facts();
}

// Role and states as GTK 4.8 and GTK 3 report a focused entry: GTK 4 sets no ENABLED.
x11::FieldFacts gtk4Entry(int role = ATSPI_ROLE_TEXT) {
  x11::FieldFacts facts;
  facts.role = role;
  facts.editable = facts.sensitive = facts.focused = facts.read = true;
  return facts;
}
x11::FieldFacts gtk3Entry(int role = ATSPI_ROLE_TEXT) {
  auto facts = gtk4Entry(role);
  facts.enabled = true;
  return facts;
}

// Whether keys typed into a field count, for the fields the toolkits and frameworks were seen to
// report (GTK 4.8 and 3.24 under sway with Fcitx 5 and under GNOME 43 with IBus).
TEST(ImfFieldAnswers, AFieldCountsOnlyWhereBusAndFrameworkTogetherRuleOutPasswordAndPin) {
  struct Case {
    const char* field;
    BusField bus;
    EngineFacts engine;
    bool counts;
  };
  const auto gtk4 = [](x11::FieldFacts facts) { return BusField{facts, "GTK", "4.8.3"}; };
  const auto gtk3 = [](x11::FieldFacts facts) { return BusField{facts, "gtk", "3.24.38"}; };
  auto multiLine = gtk4Entry();
  multiLine.multiLine = true;
  auto disabled = gtk4Entry();
  disabled.sensitive = false;
  auto readOnly = gtk4Entry();
  readOnly.editable = false;
  readOnly.readOnly = true;
  auto notEnabled = gtk3Entry();
  notEnabled.enabled = false;
  const auto swayFcitx = [](std::uint8_t flags) {
    return engineSaid("fcitx5", static_cast<std::uint8_t>(flags | kFocusPurposeExact));
  };
  const auto gnomeIbus = [](std::uint8_t flags) { return engineSaid("ibus", flags); };
  const std::vector<Case> cases = {
      {"GTK 4 entry under sway", gtk4(gtk4Entry()), swayFcitx(0), true},
      {"GTK 4 PIN entry under sway", gtk4(gtk4Entry()),
       swayFcitx(kFocusPassword | kFocusPin | kFocusSensitive), false},
      {"GTK 4 password entry under sway", gtk4(gtk4Entry()),
       swayFcitx(kFocusPassword | kFocusSensitive), false},
      // mutter passes a PIN field on as a plain one: plain and PIN entries look the same.
      {"GTK 4 entry under GNOME, plain or PIN", gtk4(gtk4Entry()), gnomeIbus(0), false},
      {"GTK 4 password widget before the engine hears of it",
       gtk4(gtk4Entry(ATSPI_ROLE_PASSWORD_TEXT)), gnomeIbus(0), false},
      {"GTK 4 text view under GNOME (several lines hide nothing)", gtk4(multiLine), gnomeIbus(0),
       true},
      // KWin's input-method protocol has no PIN purpose.
      {"GTK 4 entry through Fcitx 5 under KWin", gtk4(gtk4Entry()), engineSaid("fcitx5", 0), false},
      {"GTK 4 disabled entry (SENSITIVE missing)", gtk4(disabled), swayFcitx(0), false},
      {"GTK 4 read-only entry", gtk4(readOnly), swayFcitx(0), false},
      {"GTK 3 entry under GNOME", gtk3(gtk3Entry()), gnomeIbus(0), true},
      {"GTK 3 masked PIN entry under GNOME", gtk3(gtk3Entry(ATSPI_ROLE_PASSWORD_TEXT)),
       gnomeIbus(0), false},
      // Elsewhere a missing ENABLED still blocks: browsers mark a read-only field so.
      {"field without ENABLED from another toolkit", gtk3(notEnabled), swayFcitx(0), false},
      {"field of an unnamed toolkit without ENABLED", BusField{gtk4Entry(), "", ""}, swayFcitx(0),
       false},
      {"field the bus could not read", BusField{}, swayFcitx(0), false},
  };
  for (const auto& c : cases) {
    OneField session(std::make_shared<ReadField>(c.bus, c.engine));
    EXPECT_EQ(capture::examineFocus(session, 1, {}).allowed, c.counts) << c.field;
  }
}

TEST(ImfFieldAnswers, GtkFourIsKnownByTheToolkitsNameAndVersion) {
  struct Case {
    const char* name;
    const char* version;
    bool gtk4;
  };
  const std::vector<Case> cases = {
      {"GTK", "4.8.3", true}, {"gtk", "3.24.38", false}, {"GTK", "4", true},
      {"GTK", "", false},     {"Qt", "6.4.2", false},    {"", "4.8.3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromGtk4(BusField{{}, c.name, c.version}), c.gtk4) << c.name << " " << c.version;
  }
}

}  // namespace
}  // namespace tastora::imf
