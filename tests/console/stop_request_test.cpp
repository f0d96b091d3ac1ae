// The stop a signal requests: the first request wins, and acting on it takes it back.
#include <gtest/gtest.h>

#include <csignal>

#include "console/console.hpp"
#include "console/stop_request.hpp"

namespace tamblewick {
namespace {

int stop_code() {
  try {
    check_for_stop();
  } catch (const Stop& stop) {
    return stop.exit_code;
  }
  return -1;
}

TEST(StopRequest, TheFirstRequestWinsAndIsTakenBackOnceThrown) {
  EXPECT_EQ(stop_code(), -1);  // nothing requested
  request_stop(exit_code_of_signal(SIGTERM));
  request_stop(exit_code_of_signal(SIGINT));
  EXPECT_EQ(stop_code(), 128 + SIGTERM);
  EXPECT_EQ(stop_code(), -1);
  request_stop(exit_code_of_signal(SIGINT));
  EXPECT_EQ(stop_code(), 255);
}

}  // namespace
}  // namespace tamblewick
