#include <pthread.h>

#include <string>

#include "tastora/capture/platform.hpp"

namespace tastora::capture {

void nameCurrentThread(std::string_view name) {
  // Linux keeps 15 bytes of a thread name and refuses longer ones outright.
  const std::string shortened(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
}

}  // namespace tastora::capture
