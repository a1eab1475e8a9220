#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine_link.hpp"
#include "field_rules.hpp"
#include "tastora/capture/focus.hpp"

namespace tastora::imf {

// What the accessibility bus said of the focused field, and which toolkit said it.
struct BusField {
  x11::FieldFacts facts;
  std::string toolkitName;  // as the field's program names it ("GTK", "Qt"); empty if it does not
  std::string toolkitVersion;
};

// GTK 4 (4.8 measured) tells the bus less than GTK 3 and Qt do: it never sets ENABLED (a disabled
// field only lacks SENSITIVE), and an entry that hides its text is a TEXT like a plain one (only
// GtkPasswordEntry is a PASSWORD_TEXT), so that a masked PIN entry looks like a plain field.
bool fromGtk4(const BusField& bus);

// The examination's answers about the field, from what the bus and the framework said together;
// nullopt where the two cannot tell, which never counts.
std::optional<capture::ElementKind> fieldKind(const BusField& bus);
std::optional<bool> fieldIsPrivate(const BusField& bus, const EngineFacts& engine);
std::optional<bool> fieldIsEnabled(const BusField& bus);
capture::ReadOnly fieldReadOnly(const BusField& bus);

// One line for a log: what the bus and the framework said of the field, and the answers.
std::string describeField(const BusField& bus, std::optional<std::uint32_t> pid,
                          const EngineFacts& engine);

}  // namespace tastora::imf
