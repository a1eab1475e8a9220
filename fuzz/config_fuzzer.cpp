// Any text as alltag.json: reading never crashes, and whatever it accepts is written back as a
// text that reads as the same configuration, in the file's form and in the command form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tastora/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = tastora::parseConfig(text);
  if (!config) return 0;
  for (const auto& written :
       {tastora::configToFileText(config.value()), tastora::configToJson(config.value())}) {
    const auto again = tastora::parseConfig(written);
    if (!again || !(again.value() == config.value())) std::abort();
  }
  return 0;
}
