// Prompt wake-ups for the frame timer's two threads (its worker and the main thread that runs
// the ticks). On a busy machine a thread whose sleep ends still waits for a processor; these
// settings shorten that wait without any privilege:
// - timer slack of 1 ns (the kernel otherwise may end a sleep up to 50 us late to batch it);
// - a short scheduler slice (Linux 6.12 and later; older kernels ignore it): the woken thread
//   gets an early deadline and may preempt the running one instead of waiting for its slice to
//   end. It gets no more processor time than before, only sooner. On a machine whose every
//   processor is busy a wake-up still now and then waits for the next scheduler tick: a
//   thread's slice and nice value count only inside its session's group, and the groups
//   compete as equals, so the frame timer hands its ticks over early and only the main thread's
//   own wake-up is left to chance;
// - for the worker alone, which only sleeps and hands over, the lowest real-time priority
//   (round-robin) when the user's limits grant one (RLIMIT_RTPRIO), never by privilege.
// What the system refuses is skipped; a refused slice is told once on stderr.
#pragma once

namespace plat {

enum class TimerThreadRole { Main, Worker };

// Applies to the calling thread (threads it starts afterwards inherit it).
void MakeWakeupsPrompt(TimerThreadRole role);

}  // namespace plat
