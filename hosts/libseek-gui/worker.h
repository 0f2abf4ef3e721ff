// The one thread that makes the window's DLL calls. The DLLs keep
// process-wide state, so calls must never overlap: jobs run one after the
// other, and the window's own thread makes none. What a job has for the
// window it hands back through Deliver(), which the window runs on its thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hosts/libseek-gui/backend.h"

namespace libseek_gui {

class Worker {
 public:
  using Job = std::function<void(Backend&)>;
  using Delivery = std::function<void()>;

  // `window` hears `message` whenever deliveries wait; it then calls
  // RunDeliveries(). Message boxes that the DLLs show on the worker are owned
  // by `window`.
  // When the DLLs cannot be loaded, `unavailable` is delivered once with the
  // reason, and jobs are dropped.
  Worker(HWND window, UINT message, std::function<void(const std::string&)> unavailable);
  ~Worker();  // finishes the running job (after a cancel, promptly) and stops
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a job. A job of the same non-empty `kind` still waiting is
  // replaced: only the latest selection's source or hierarchy is worth
  // loading.
  void Post(Job job, const std::string& kind = "");
  // From a job. While the window has not yet run many deliveries, this waits
  // for it: a search never runs ahead of what the window shows by more than a
  // few batches, so the window is never flooded, and a Cancel stops the search
  // close to where the user saw it.
  void Deliver(Delivery delivery);
  // On the window's thread.
  void RunDeliveries();

 private:
  static DWORD WINAPI ThreadMain(void* worker);
  void Run();

  HWND window_;
  UINT message_;
  std::function<void(const std::string&)> unavailable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable delivered_;
  std::deque<std::pair<std::string, Job>> jobs_;
  std::deque<Delivery> deliveries_;
  bool stopping_ = false;
  HANDLE thread_ = nullptr;
};

}  // namespace libseek_gui
