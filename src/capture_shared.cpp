#include "tastora/capture_shared.hpp"

namespace tastora {

CaptureShared::CaptureShared(const Config& config)
    : consent(config.consent),
      paused(config.paused),
      allowed(false),
      excluded_(config.excluded),
      hintMode_(config.hints) {}

std::vector<std::string> CaptureShared::excluded() const {
  MutexLock lock(excludedMutex_);
  return excluded_;
}

void CaptureShared::setExcluded(std::vector<std::string> list) {
  MutexLock lock(excludedMutex_);
  excluded_.swap(list);
}

std::optional<std::string> CaptureShared::tip() const {
  MutexLock lock(tipMutex_);
  return tip_;
}

void CaptureShared::setTip(std::optional<std::string> tip) {
  MutexLock lock(tipMutex_);
  tip_.swap(tip);
}

std::string CaptureShared::lastProgram() const {
  MutexLock lock(lastProgramMutex_);
  return lastProgram_;
}

void CaptureShared::setLastProgram(std::string name) {
  MutexLock lock(lastProgramMutex_);
  lastProgram_.swap(name);
}

HintMode CaptureShared::hintMode() const {
  MutexLock lock(hintModeMutex_);
  return hintMode_;
}

void CaptureShared::setHintMode(HintMode mode) {
  MutexLock lock(hintModeMutex_);
  hintMode_ = mode;
}

}  // namespace tastora
