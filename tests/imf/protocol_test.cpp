#include "report_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tastora::imf {
namespace {

std::vector<Record> everyKind() {
  return {
      Hello{kProtocolVersion, "ibus"},
      Key{30, kKeyShift | kKeyCapsLock, 0xFFFFFFF0U},
      Key{14, kKeyRelease, 7},
      Focus{kFocusIn | kFocusNew | kFocusCaret, 68, 120, 0, 32, 900},
      Focus{kFocusIn | kFocusPassword, -1280, -5, 2, 18, 901},
      Interrupt{1000},
      PauseHotkey{1100},
      Gate{true},
      Gate{false},
      ShowHint{"Übe heute „ä“ – 12 Fehler"},
      HideHint{},
  };
}

TEST(ReportProtocol, EveryRecordComesBackAsSentWholeOrByteByByte) {
  std::string stream;
  for (const auto& record : everyKind()) encode(record, stream);

  RecordReader whole;
  whole.feed(stream);
  std::vector<Record> got;
  while (auto record = whole.next()) got.push_back(*record);
  EXPECT_EQ(got, everyKind());

  // Records arrive cut anywhere by the socket.
  RecordReader trickle;
  got.clear();
  for (const char byte : stream) {
    trickle.feed(std::string_view(&byte, 1));
    while (auto record = trickle.next()) got.push_back(*record);
  }
  EXPECT_EQ(got, everyKind());
  EXPECT_FALSE(trickle.broken());
}

TEST(ReportProtocol, KeyPathEncodingMatchesTheGeneralOne) {
  const Key key{125, kKeyLevel3, 123456789};
  const auto bytes = encodeKey(key);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), encode(key));
}

TEST(ReportProtocol, MalformedStreamsBreakTheReaderForGood) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"unknown type", std::string("\x09\x00\x00\x00", 4)},
      {"key with a short payload", std::string("\x02\x00\x04\x00\x1e\x00\x00\x00", 8)},
      {"gate with a payload", std::string("\x81\x01\x01\x00\x00", 5)},
      {"hint over the limit", std::string("\x82\x00\x01\x02", 4)},  // 513 bytes announced
      {"hello without a version", std::string("\x01\x00\x01\x00\x01", 5)},
  };
  for (const auto& c : cases) {
    RecordReader reader;
    reader.feed(c.bytes + encode(Gate{true}));
    EXPECT_FALSE(reader.next()) << c.name;
    EXPECT_TRUE(reader.broken()) << c.name;
    // Nothing after the fault is taken for a record.
    reader.feed(encode(Gate{true}));
    EXPECT_FALSE(reader.next()) << c.name;
  }
}

TEST(ReportProtocol, LongHintIsCutAtACharacterBoundary) {
  std::string text(kMaxPayload - 1, 'a');
  text += "ü";  // two bytes, the second one past the limit
  RecordReader reader;
  reader.feed(encode(ShowHint{text}));
  const auto record = reader.next();
  ASSERT_TRUE(record);
  EXPECT_EQ(std::get<ShowHint>(*record).text, std::string(kMaxPayload - 1, 'a'));
}

}  // namespace
}  // namespace tastora::imf
