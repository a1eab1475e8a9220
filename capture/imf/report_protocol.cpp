#include "report_protocol.hpp"

#include <type_traits>

namespace tastora::imf {

namespace {

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

std::uint16_t get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The longest prefix of `text` within `limit` bytes that does not cut a UTF-8 sequence.
std::string_view cutText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void header(std::string& out, RecordType type, std::uint8_t flags, std::size_t length) {
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  put16(out, static_cast<std::uint16_t>(length));
}

// Payload length each type must have; nullopt for the types of variable length.
std::optional<std::size_t> fixedLength(RecordType type) {
  switch (type) {
    case RecordType::Key:
      return kKeyRecordSize - kHeaderSize;
    case RecordType::Focus:
      return 20;
    case RecordType::Interrupt:
    case RecordType::PauseHotkey:
      return 4;
    case RecordType::Gate:
    case RecordType::HideHint:
      return 0;
    case RecordType::Hello:
    case RecordType::ShowHint:
      return std::nullopt;
  }
  return std::nullopt;
}

bool knownType(std::uint8_t type) {
  switch (static_cast<RecordType>(type)) {
    case RecordType::Hello:
    case RecordType::Key:
    case RecordType::Focus:
    case RecordType::Interrupt:
    case RecordType::PauseHotkey:
    case RecordType::Gate:
    case RecordType::ShowHint:
    case RecordType::HideHint:
      return true;
  }
  return false;
}

}  // namespace

void encode(const Record& record, std::string& out) {
  std::visit(
      [&out](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Hello>) {
          const auto name = cutText(r.framework, kMaxPayload - 2);
          header(out, RecordType::Hello, 0, 2 + name.size());
          put16(out, r.version);
          out.append(name);
        } else if constexpr (std::is_same_v<T, Key>) {
          const auto bytes = encodeKey(r);
          out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        } else if constexpr (std::is_same_v<T, Focus>) {
          header(out, RecordType::Focus, r.flags, 20);
          put32(out, static_cast<std::uint32_t>(r.x));
          put32(out, static_cast<std::uint32_t>(r.y));
          put32(out, static_cast<std::uint32_t>(r.width));
          put32(out, static_cast<std::uint32_t>(r.height));
          put32(out, r.time);
        } else if constexpr (std::is_same_v<T, Interrupt>) {
          header(out, RecordType::Interrupt, 0, 4);
          put32(out, r.time);
        } else if constexpr (std::is_same_v<T, PauseHotkey>) {
          header(out, RecordType::PauseHotkey, 0, 4);
          put32(out, r.time);
        } else if constexpr (std::is_same_v<T, Gate>) {
          header(out, RecordType::Gate, r.open ? 1 : 0, 0);
        } else if constexpr (std::is_same_v<T, ShowHint>) {
          const auto text = cutText(r.text, kMaxPayload);
          header(out, RecordType::ShowHint, 0, text.size());
          out.append(text);
        } else {
          static_assert(std::is_same_v<T, HideHint>);
          header(out, RecordType::HideHint, 0, 0);
        }
      },
      record);
}

std::string encode(const Record& record) {
  std::string out;
  encode(record, out);
  return out;
}

std::array<std::uint8_t, kKeyRecordSize> encodeKey(const Key& key) noexcept {
  return {static_cast<std::uint8_t>(RecordType::Key),
          key.flags,
          static_cast<std::uint8_t>(kKeyRecordSize - kHeaderSize),
          0,
          static_cast<std::uint8_t>(key.evdevCode & 0xFF),
          static_cast<std::uint8_t>(key.evdevCode >> 8),
          static_cast<std::uint8_t>(key.time),
          static_cast<std::uint8_t>(key.time >> 8),
          static_cast<std::uint8_t>(key.time >> 16),
          static_cast<std::uint8_t>(key.time >> 24)};
}

void RecordReader::feed(std::span<const std::uint8_t> bytes) {
  if (broken_) return;
  // Consumed bytes are dropped before new ones are appended, so the buffer never grows past one
  // record and what is waiting.
  if (read_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void RecordReader::feed(std::string_view bytes) {
  feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<Record> RecordReader::next() {
  if (broken_ || buffer_.size() - read_ < kHeaderSize) return std::nullopt;
  const std::uint8_t* at = buffer_.data() + read_;
  const std::uint8_t rawType = at[0];
  const std::uint8_t flags = at[1];
  const std::size_t length = get16(at + 2);
  const auto type = static_cast<RecordType>(rawType);
  const auto fixed = knownType(rawType) ? fixedLength(type) : std::nullopt;
  if (!knownType(rawType) || length > kMaxPayload || (fixed && *fixed != length) ||
      (type == RecordType::Hello && length < 2)) {
    broken_ = true;
    buffer_.clear();
    read_ = 0;
    return std::nullopt;
  }
  if (buffer_.size() - read_ < kHeaderSize + length) return std::nullopt;
  const std::uint8_t* payload = at + kHeaderSize;
  read_ += kHeaderSize + length;
  const auto text = [&](std::size_t from) {
    return std::string(reinterpret_cast<const char*>(payload) + from, length - from);
  };
  switch (type) {
    case RecordType::Hello:
      return Hello{get16(payload), text(2)};
    case RecordType::Key:
      return Key{get16(payload), flags, get32(payload + 2)};
    case RecordType::Focus:
      return Focus{flags,
                   static_cast<std::int32_t>(get32(payload)),
                   static_cast<std::int32_t>(get32(payload + 4)),
                   static_cast<std::int32_t>(get32(payload + 8)),
                   static_cast<std::int32_t>(get32(payload + 12)),
                   get32(payload + 16)};
    case RecordType::Interrupt:
      return Interrupt{get32(payload)};
    case RecordType::PauseHotkey:
      return PauseHotkey{get32(payload)};
    case RecordType::Gate:
      return Gate{(flags & 1) != 0};
    case RecordType::ShowHint:
      return ShowHint{text(0)};
    case RecordType::HideHint:
      return HideHint{};
  }
  return std::nullopt;
}

}  // namespace tastora::imf
