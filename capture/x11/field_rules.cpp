#include "field_rules.hpp"

#include <atspi/atspi-constants.h>

namespace tastora::x11 {

namespace {

FieldKind kindOfRole(int role) {
  switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
      return FieldKind::Edit;
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    // A word processor puts the focus on the paragraph being written, inside its document.
    case ATSPI_ROLE_PARAGRAPH:
      return FieldKind::Document;
    default:
      return FieldKind::Other;
  }
}

}  // namespace

FieldVerdict judgeField(const FieldFacts& facts) {
  if (!facts.read) return {FieldKind::Other, true};
  const bool blocked = facts.role == ATSPI_ROLE_PASSWORD_TEXT || !facts.editable ||
                       facts.readOnly || !facts.enabled || !facts.sensitive;
  return {kindOfRole(facts.role), blocked};
}

}  // namespace tastora::x11
