// Work spread over the processor's cores by a pool of worker threads,
// started when work first asks for them, and joined when the operation's
// work ends (WorkersEndFirst) or the run ends. Threads, locks and wake-ups come from the platform (POSIX
// threads, or the Windows API), in this module alone. Worker threads block
// the signals that end a run, so that the interrupt handler always runs on
// the main thread.
#pragma once

#include <cstddef>
#include <type_traits>

// The most threads a run uses at once, whatever TOVAMAR_THREADS says.
inline constexpr unsigned MaxThreads = 64;

// How many threads a large job may use: TOVAMAR_THREADS when it holds a
// whole number from 1 to MaxThreads (1: everything on the calling thread),
// else the processors this process may run on, at most 8. The pool holds
// one thread fewer: the calling thread works too.
unsigned WorkerCount();

// The same from the variable's text (null when it is not set) and the
// processors at hand: the rule of WorkerCount, for the tests.
unsigned ThreadsFor(const char* Setting, unsigned Processors);

// Runs Job(Context, 0) to Job(Context, Count - 1) on the pool's threads and
// the calling thread, and returns when all have ended. The jobs of one call
// run in any order, as many at once as there are threads: none may wait
// for another. False when a job failed by an exception (memory that could
// not be had inside a standard container): the caller gives up the work.
// Called from one thread at a time, never from inside a job.
[[nodiscard]] bool RunWorkers(unsigned Count, void (*Job)(void* Context, unsigned Index), void* Context);

// The same for any callable taking the job's index.
template <class Callable>
[[nodiscard]] bool RunWorkers(unsigned Count, Callable&& Body)
{
  return RunWorkers(
      Count, [](void* Context, unsigned Index) { (*static_cast<std::remove_reference_t<Callable>*>(Context))(Index); },
      &Body);
}

// Items made on the pool's threads and used on the calling thread in their
// order: Produce(Context, Item, Slot) makes item Item into slot Slot (Item
// modulo Slots) once the item Slots before it has been used, and
// Consume(Context, Item, Slot) uses it, items 0 to Items - 1 in order; a
// Consume that returns false ends the work there (a write failed): no item
// after it is made or used. With no pool (one thread), each item is made and
// used in turn on the calling thread. False when a Produce failed by an
// exception; items after it are then not used.
struct OrderedWork {
  void (*Produce)(void* Context, std::size_t Item, unsigned Slot);
  bool (*Consume)(void* Context, std::size_t Item, unsigned Slot);
  void* Context;
};
[[nodiscard]] bool RunInOrder(std::size_t Items, unsigned Slots, const OrderedWork& Work);

// The same for two callables taking the item and its slot.
template <class Producer, class Consumer>
[[nodiscard]] bool RunInOrder(std::size_t Items, unsigned Slots, Producer&& Produce, Consumer&& Consume)
{
  struct Both {
    Producer& Make;
    Consumer& Use;
  } Pair{Produce, Consume};
  const OrderedWork Work{
      [](void* Context, std::size_t Item, unsigned Slot) { static_cast<Both*>(Context)->Make(Item, Slot); },
      [](void* Context, std::size_t Item, unsigned Slot) { return static_cast<Both*>(Context)->Use(Item, Slot); },
      &Pair};
  return RunInOrder(Items, Slots, Work);
}

// Ends the pool's threads and joins them (a later RunWorkers starts it
// again). Every run ends with this; it is also done when the program ends.
void StopWorkers();

// Ends the pool when it goes out of scope. An operation declares one after
// its images, so that the pool's threads are joined before the images are
// freed: memory given back while other threads of the process live costs a
// round of interrupts to their processors for every block of memory
// unmapped.
struct WorkersEndFirst {
  WorkersEndFirst() = default;
  WorkersEndFirst(const WorkersEndFirst&) = delete;
  WorkersEndFirst& operator=(const WorkersEndFirst&) = delete;
  ~WorkersEndFirst() { StopWorkers(); }
};
