#include <cmath>
#include <limits>
#include <vector>

#include "win/com.hpp"
#include "win/uia.hpp"
#include "win/windows.hpp"

namespace tastora::capture::win {

namespace {

// Up to the first four doubles of a one-dimensional array; fewer when it has fewer or its bounds
// cannot be read.
std::vector<double> firstDoubles(SAFEARRAY* array) {
  std::vector<double> out;
  LONG lower = 0;
  LONG upper = -1;
  if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return out;
  }
  for (LONG i = lower; i <= upper && out.size() < 4; ++i) {
    double value = 0;
    if (FAILED(SafeArrayGetElement(array, &i, &value))) return {};
    out.push_back(value);
  }
  return out;
}

std::int32_t rounded(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (r >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

class AutomationElement final : public FocusedElement {
 public:
  explicit AutomationElement(ComPtr<uia::Element> element) : element_(std::move(element)) {}

  uia::Element* raw() const { return element_.get(); }

  std::optional<ElementKind> kind() override {
    const auto type = integer(uia::kPropertyControlType);
    if (!type) return std::nullopt;
    if (*type == uia::kControlTypeEdit) return ElementKind::Edit;
    if (*type == uia::kControlTypeDocument) return ElementKind::Document;
    return ElementKind::Other;
  }
  std::optional<bool> isPassword() override { return boolean(uia::kPropertyIsPassword); }
  std::optional<bool> isEnabled() override { return boolean(uia::kPropertyIsEnabled); }
  ReadOnly readOnly() override {
    // Without the value pattern there is nothing to say about read-only.
    if (!boolean(uia::kPropertyIsValuePatternAvailable).value_or(false)) return ReadOnly::NoPattern;
    const auto readOnly = boolean(uia::kPropertyValueIsReadOnly);
    if (!readOnly) return ReadOnly::ReadFailed;
    return *readOnly ? ReadOnly::ReadOnly : ReadOnly::Writable;
  }
  std::optional<std::uint32_t> processId() override {
    const auto id = integer(uia::kPropertyProcessId);
    if (!id) return std::nullopt;
    return static_cast<std::uint32_t>(*id);
  }
  std::optional<Rect> boundingRectangle() override {
    Variant value;
    if (FAILED(element_->GetCurrentPropertyValue(uia::kPropertyBoundingRectangle, value.put())) ||
        value.get().vt != (VT_ARRAY | VT_R8)) {
      return std::nullopt;
    }
    const auto d = firstDoubles(value.get().parray);
    if (d.size() < 4) return std::nullopt;
    return Rect{rounded(d[0]), rounded(d[1]), rounded(d[0] + d[2]), rounded(d[1] + d[3])};
  }
  std::optional<std::vector<double>> caretRangeRectangles() override {
    auto range = caretRange();
    if (!range) return std::nullopt;
    return rectangles(*range.get());
  }
  std::optional<std::vector<double>> caretCharacterRectangles() override {
    auto range = caretRange();
    if (!range) return std::nullopt;
    ComPtr<uia::TextRange> character;
    if (FAILED(range->Clone(character.put())) || !character ||
        FAILED(character->ExpandToEnclosingUnit(uia::kTextUnitCharacter))) {
      return std::nullopt;
    }
    return rectangles(*character.get());
  }

 private:
  std::optional<long> integer(int property) {
    Variant value;
    if (FAILED(element_->GetCurrentPropertyValue(property, value.put())) ||
        value.get().vt != VT_I4) {
      return std::nullopt;
    }
    return value.get().lVal;
  }
  std::optional<bool> boolean(int property) {
    Variant value;
    if (FAILED(element_->GetCurrentPropertyValue(property, value.put())) ||
        value.get().vt != VT_BOOL) {
      return std::nullopt;
    }
    return value.get().boolVal != VARIANT_FALSE;
  }
  ComPtr<uia::TextRange> caretRange() {
    ComPtr<uia::TextPattern2> pattern;
    ComPtr<uia::TextRange> range;
    if (FAILED(element_->GetCurrentPatternAs(uia::kPatternText2, uia::kIidTextPattern2,
                                             pattern.putVoid())) ||
        !pattern) {
      return range;
    }
    BOOL active = FALSE;  // whether the caret blinks does not matter for its place
    if (FAILED(pattern->GetCaretRange(&active, range.put()))) range.reset();
    return range;
  }
  static std::optional<std::vector<double>> rectangles(uia::TextRange& range) {
    SafeArray array;
    if (FAILED(range.GetBoundingRectangles(array.put()))) return std::nullopt;
    return firstDoubles(array.get());
  }

  ComPtr<uia::Element> element_;
};

class AutomationSession final : public FocusSession {
 public:
  AutomationSession(std::unique_ptr<ComApartment> apartment, ComPtr<uia::Automation> automation)
      : apartment_(std::move(apartment)),
        automation_(std::move(automation)),
        ownProcessId_(GetCurrentProcessId()) {}

  std::shared_ptr<FocusedElement> focusedElement() override {
    ComPtr<uia::Element> element;
    if (FAILED(automation_->GetFocusedElement(element.put())) || !element) return nullptr;
    return std::make_shared<AutomationElement>(std::move(element));
  }
  bool sameElement(FocusedElement& a, FocusedElement& b) override {
    BOOL same = FALSE;
    if (FAILED(automation_->CompareElements(static_cast<AutomationElement&>(a).raw(),
                                            static_cast<AutomationElement&>(b).raw(), &same))) {
      return false;
    }
    return same != FALSE;
  }
  std::string processPath(std::uint32_t processId) override { return processImagePath(processId); }
  std::uint32_t ownProcessId() override { return ownProcessId_; }
  std::optional<Rect> systemCaret() override { return foregroundCaret(); }
  Monitor monitorNear(Point point) override { return monitorNearPoint(point); }

 private:
  // Declared first, so that it outlives every COM reference of the session.
  std::unique_ptr<ComApartment> apartment_;
  ComPtr<uia::Automation> automation_;
  std::uint32_t ownProcessId_;
};

}  // namespace

std::unique_ptr<FocusSession> openAutomationSession() {
  auto apartment = std::make_unique<ComApartment>();
  ComPtr<uia::Automation> automation;
  if (FAILED(CoCreateInstance(uia::kClsidAutomation, nullptr, CLSCTX_INPROC_SERVER,
                              uia::kIidAutomation, automation.putVoid())) ||
      !automation) {
    return nullptr;
  }
  return std::make_unique<AutomationSession>(std::move(apartment), std::move(automation));
}

}  // namespace tastora::capture::win
