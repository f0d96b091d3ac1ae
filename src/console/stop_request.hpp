#pragma once

namespace tamblewick {

// A request to end the run that cannot be acted on where it arises: a
// signal handler only notes it, and every loop that may run long or wait
// (reading a file, writing the output, waiting for a key) asks for it.
//
// The front end arms a check of its own as well, for what it alone can see:
// a terminal that went away.
struct StopCheck {
  void (*check)(void* context) = nullptr;  // may throw a Stop
  void* context = nullptr;
};

// Async-signal-safe: notes that the run is to end with this exit code. The
// first request counts.
void request_stop(int exit_code) noexcept;
[[nodiscard]] bool stop_requested() noexcept;

void set_stop_check(StopCheck check) noexcept;

// Throws the requested Stop (taking the request back, so that the end of the
// run can still write its last screen), or whatever the front end's check
// throws; does nothing when neither asks for the end.
void check_for_stop();

// Exit code 255 for Ctrl-C, the runner's code for a break; 128 + the number
// for the other signals that end a run.
int exit_code_of_signal(int signal_number) noexcept;

}  // namespace tamblewick
