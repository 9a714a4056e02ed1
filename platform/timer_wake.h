// Prompt wake-ups for the frame timer's two threads (its worker and the main thread that runs
// the ticks). On a busy machine a thread whose sleep ends still waits for a processor; these
// settings shorten that wait without any privilege:
// - timer slack of 1 ns (the kernel otherwise may end a sleep up to 50 us late to batch it);
// - a short scheduler slice (Linux 6.12 and later; older kernels ignore it): the woken thread
//   gets an early deadline and preempts the running one instead of waiting for its slice to
//   end. It gets no more processor time than before, only sooner;
// - for the worker alone, which only sleeps and hands over, the lowest real-time priority
//   (round-robin) when the user's limits grant one (RLIMIT_RTPRIO), never by privilege.
// What the system refuses is skipped; a refused slice is told once on stderr.
#pragma once

namespace plat {

enum class TimerThreadRole { Main, Worker };

// Applies to the calling thread (threads it starts afterwards inherit it).
void MakeWakeupsPrompt(TimerThreadRole role);

}  // namespace plat
