#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "report_protocol.hpp"
#include "report_socket.hpp"

namespace tastora::imf {

// The clock the engines stamp their records with and the program compares them to: CLOCK_MONOTONIC
// in ms, wrapping at 2^32.
std::uint32_t engineClockMs() noexcept;

// What an engine does with one key press, decided on its key path.
enum class KeyReport : std::uint8_t { Nothing, Key, PauseHotkey };

// The key is reported only while the program has opened the gate (it runs, has consent, is not
// paused) and the field is not private by its purpose; otherwise only the pause chord goes out, so
// that Ctrl+Alt+P still pauses and resumes. `pauseChord` is a press of P with Control and the left
// Alt held.
KeyReport decideKeyReport(bool gateOpen, std::uint8_t focusFlags, bool pauseChord) noexcept;

// Fixed slots handed from the framework's thread to the writer thread without a lock or an
// allocation; a record that finds the ring full is dropped (the program is behind or gone, and the
// key must pass on at once either way).
class RecordRing {
 public:
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kSlotSize = 24;
  struct Slot {
    std::array<std::uint8_t, kSlotSize> bytes{};
    std::uint8_t size = 0;
  };

  bool push(const std::uint8_t* bytes, std::size_t size) noexcept;  // the one producer
  std::optional<Slot> pop() noexcept;                               // the one consumer

 private:
  std::array<Slot, kSlots> slots_{};
  std::atomic<std::size_t> head_{0};  // next to write
  std::atomic<std::size_t> tail_{0};  // next to read
};

// The engine's side of the socket: a writer thread connects to the program (again every second
// while it is not there), sends what the key path queued, and reads the program's gate and hints.
// The key path itself only decides, encodes into the ring and wakes the writer.
class EngineReporter {
 public:
  // `onHint` runs on the writer thread with the text to show, or nullopt to hide it.
  using HintHandler = std::function<void(std::optional<std::string>)>;
  EngineReporter(std::string runtimeDir, std::string framework, HintHandler onHint);
  EngineReporter(const EngineReporter&) = delete;
  EngineReporter& operator=(const EngineReporter&) = delete;
  ~EngineReporter();

  // The framework's thread only. Never blocks.
  void key(std::uint16_t evdevCode, std::uint8_t keyFlags, bool pauseChord,
           std::uint32_t time) noexcept;
  // The pause hotkey, whatever the gate: for a framework that took the chord's press for itself.
  void pauseHotkey(std::uint32_t time) noexcept;
  void focus(const Focus& focus) noexcept;
  void interrupt(std::uint32_t time) noexcept;

  [[nodiscard]] bool connected() const noexcept { return connected_.load(); }
  [[nodiscard]] bool gateOpen() const noexcept { return gateOpen_.load(); }
  // Records dropped because the ring was full.
  [[nodiscard]] std::uint64_t dropped() const noexcept { return dropped_.load(); }
  // Records written to the socket (for the benchmark: how long the way to the program takes).
  [[nodiscard]] std::uint64_t sent() const noexcept { return sent_.load(); }

 private:
  void queue(const std::uint8_t* bytes, std::size_t size) noexcept;
  void run();
  void tryConnect();
  void disconnect();
  void sendQueued();
  void readProgram();

  const std::string runtimeDir_;
  const std::string framework_;
  HintHandler onHint_;
  RecordRing ring_;
  UniqueFd wakeFd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> gateOpen_{false};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::uint8_t focusFlags_ = 0;  // the framework's thread only
  // Writer thread only.
  UniqueFd socket_;
  RecordReader reader_;
  std::optional<RecordRing::Slot> lastFocus_;
  std::thread writer_;
};

}  // namespace tastora::imf
