/*
 * Runs jobs one at a time on a thread of its own and hands their results back to the window's
 * thread. Post queues a job, Run takes it out, and the job's results go through Deliver into a
 * second, bounded queue, which RunDeliveries empties once the window gets its message. One mutex
 * guards both queues and the stop flag.
 */
#include "hosts/libseek-gui/worker.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "hosts/seekhost/dll_bindings.h"

namespace libseek_gui {
namespace {

// The DLLs show their boxes with no owner; on the worker thread such a box
// would sit beside the window, not above it, and the user could lose it
// behind. It gets the window as its owner and stays as the DLL made it.
HHOOK g_box_owner_hook = nullptr;
HWND g_box_owner = nullptr;

// The hook sees a window before its creation completes, so the owner is in place when the box
// appears. "#32770" is the system's dialog class, which message boxes use; dialogs that already
// have a parent are left alone.
LRESULT CALLBACK SetBoxOwner(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    HWND created = reinterpret_cast<HWND>(wparam);
    char class_name[16] = "";
    GetClassNameA(created, class_name, sizeof class_name);
    auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lparam);
    if (lstrcmpA(class_name, "#32770") == 0 && create->lpcs->hwndParent == nullptr) {
      create->lpcs->hwndParent = g_box_owner;
      SetWindowLongPtrA(created, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(g_box_owner));
    }
  }
  return CallNextHookEx(g_box_owner_hook, code, wparam, lparam);
}

}  // namespace

Worker::Worker(HWND window, UINT message, std::function<void(const std::string&)> unavailable)
    : window_(window), message_(message), unavailable_(std::move(unavailable)) {
  // The regular-expression search recurses in proportion to the line it
  // matches; the longest lines need far more stack than a thread's default.
  constexpr SIZE_T kStackReserve = 64 * 1024 * 1024;
  // With this flag the 64 MB is reserved address space, not memory committed up front.
  thread_ = CreateThread(nullptr, kStackReserve, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread_ == nullptr) throw std::runtime_error("cannot start the worker thread");
}

DWORD WINAPI Worker::ThreadMain(void* worker) {
  static_cast<Worker*>(worker)->Run();
  return 0;
}

// Drops the waiting jobs but waits for the running one to return. Both conditions are notified
// because the thread may be asleep in Run or blocked in Deliver on a full queue.
Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  delivered_.notify_all();
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

// At most one job of each non-empty kind waits: a newer one takes the older one's place, so a, b
// plus a new a becomes new a, b. A running job has left the queue and is unaffected.
void Worker::Post(Job job, const std::string& kind) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool replaced = false;
    if (!kind.empty()) {
      for (auto& waiting : jobs_) {
        if (waiting.first == kind) waiting.second = std::move(job), replaced = true;
      }
    }
    if (!replaced) jobs_.emplace_back(kind, std::move(job));
  }
  wake_.notify_one();
}

constexpr std::size_t kMostDeliveriesWaiting = 8;

void Worker::Deliver(Delivery delivery) {
  bool first = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    delivered_.wait(lock, [this] { return stopping_ || deliveries_.size() < kMostDeliveriesWaiting; });
    // Only the delivery that finds the queue empty posts a message; three queued before the window
    // reacts cost one message.
    first = deliveries_.empty();
    deliveries_.push_back(std::move(delivery));
  }
  if (first) PostMessageA(window_, message_, 0, 0);
}

void Worker::RunDeliveries() {
  std::deque<Delivery> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping lets the deliveries run without the lock, so one of them can call Post without
    // deadlocking.
    ready.swap(deliveries_);
  }
  delivered_.notify_all();
  for (Delivery& delivery : ready) delivery();
}

void Worker::Run() {
  g_box_owner = window_;
  g_box_owner_hook = SetWindowsHookExA(WH_CBT, SetBoxOwner, nullptr, GetCurrentThreadId());
  std::unique_ptr<seekhost::Dlls> dlls;
  std::string load_error;
  try {
    dlls = std::make_unique<seekhost::Dlls>();
  } catch (const std::exception& error) {
    load_error = std::string("cannot load the DLLs beside the program: ") + error.what();
  }
  std::unique_ptr<Backend> backend = dlls ? std::make_unique<Backend>(*dlls) : nullptr;
  // After a failed load the loop still runs, discarding jobs until the destructor stops it.
  if (!backend) Deliver([this, load_error] { unavailable_(load_error); });
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front().second);
      jobs_.pop_front();
    }
    // The job runs unlocked, so Post and the destructor need not wait for it to get the mutex.
    if (backend) job(*backend);
  }
  // The backend was built on the DLLs, so it goes first.
  backend.reset();
  dlls.reset();
  UnhookWindowsHookEx(g_box_owner_hook);
}

}  // namespace libseek_gui
