#pragma once

// The few UI Automation client interfaces the focus watcher calls, declared here because the
// MinGW-w64 headers lack them. Each interface lists its methods in their published vtable order
// up to the last one used here; later slots are never called and so not declared. Properties are
// read by id through GetCurrentPropertyValue, which keeps the declared part of the element small.

#include <oaidl.h>
#include <unknwn.h>

#include "win/windows.hpp"

namespace tastora::capture::win::uia {

struct Element;
struct TextRange;

// CUIAutomation and IUIAutomation.
inline constexpr GUID kClsidAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
inline constexpr GUID kIidAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
// IUIAutomationTextPattern2.
inline constexpr GUID kIidTextPattern2 = {
    0x506a921a, 0xfcc9, 0x409f, {0xb2, 0x3b, 0x37, 0xeb, 0x74, 0x10, 0x68, 0x72}};

inline constexpr int kPropertyBoundingRectangle = 30001;
inline constexpr int kPropertyProcessId = 30002;
inline constexpr int kPropertyControlType = 30003;
inline constexpr int kPropertyIsEnabled = 30010;
inline constexpr int kPropertyIsPassword = 30019;
inline constexpr int kPropertyIsValuePatternAvailable = 30043;
inline constexpr int kPropertyValueIsReadOnly = 30046;

inline constexpr int kControlTypeEdit = 50004;
inline constexpr int kControlTypeDocument = 50030;

inline constexpr int kPatternText2 = 10024;
inline constexpr int kTextUnitCharacter = 0;

// IUIAutomation
struct Automation : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(Element* first, Element* second,
                                                    BOOL* same) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(SAFEARRAY*, SAFEARRAY*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND, Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT, Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(Element** element) = 0;
};

// IUIAutomationElement
struct Element : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int, IUnknown*, Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, IUnknown*, IUnknown*, Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, IUnknown*, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(IUnknown*, Element**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int propertyId, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int patternId, REFIID iid,
                                                        void** pattern) = 0;
};

// IUIAutomationTextPattern2, with the slots of IUIAutomationTextPattern first.
struct TextPattern2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(POINT, TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(Element*, TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelection(IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromAnnotation(Element*, TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCaretRange(BOOL* isActive, TextRange** range) = 0;
};

// IUIAutomationTextRange
struct TextRange : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(TextRange** clone) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(TextRange*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(int, TextRange*, int, int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR, BOOL, BOOL, TextRange**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** rectangles) = 0;
};

}  // namespace tastora::capture::win::uia
