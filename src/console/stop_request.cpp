// The stop a signal requests, noted in the handler and thrown where the run can act on it.
#include "console/stop_request.hpp"

#include <csignal>

#include "console/console.hpp"

namespace tamblewick {

namespace {

volatile std::sig_atomic_t requested_exit_code = -1;
StopCheck front_end_check;

}  // namespace

void request_stop(int exit_code) noexcept {
  if (requested_exit_code < 0) requested_exit_code = exit_code;
}

bool stop_requested() noexcept {
  return requested_exit_code >= 0;
}

void set_stop_check(StopCheck check) noexcept {
  front_end_check = check;
}

void check_for_stop() {
  if (front_end_check.check != nullptr) front_end_check.check(front_end_check.context);
  const int exit_code = requested_exit_code;
  if (exit_code >= 0) {
    requested_exit_code = -1;
    throw Stop{exit_code, {}, {}};
  }
}

int exit_code_of_signal(int signal_number) noexcept {
  return signal_number == SIGINT ? EXIT_BREAK : 128 + signal_number;
}

}  // namespace tamblewick
