#pragma once
// What the desktop tests share: a desktop of the test process's own (so that parallel test
// processes never see each other's stand-in shell windows or foreground), a message pump that
// waits for a condition, tasks handed to the user-interface thread, a log to look into, and
// a stand-in shell on a thread of its own, as Explorer would be.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop_test {

using namespace std::chrono_literals;

/// Generous: Wine under a loaded machine can be slow, and a passing test never waits it out.
inline constexpr std::chrono::milliseconds PATIENCE = 20s;

/// Puts the calling thread on the test process's own desktop (made at the first call).
void join_own_desktop();

/// Pumps the calling thread's messages until `done` holds or `patience` passes; answers
/// whether it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds patience = PATIENCE);

/// Runs tasks on the thread that made it, through its message queue (the thread must pump).
class UiTasks {
 public:
  UiTasks();
  ~UiTasks();
  void run(std::function<void()> task);

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
};

/// Log lines from any thread.
class Lines {
 public:
  void add(std::string_view line);
  bool has(const std::string& line) const;
  std::size_t count(const std::string& line) const;
  std::vector<std::string> all() const;
  std::string joined() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

/// How the stand-in Progman holds the icon view and answers the worker window's message.
enum class Layout {
  classic,           // on the message: a WorkerW takes the icon view, another comes after it
  raised,            // Progman holds the icon view and a WorkerW from the start
  raised_on_asking,  // Progman makes its WorkerW child on the message
  silent,            // Progman holds the icon view and answers the message with nothing
  hung,              // as silent, but its thread answers no message at all
};

/// A stand-in shell on its own thread: Progman with SHELLDLL_DefView, and WorkerW windows as
/// the layout makes them, all covering `area`.
class StandInShell {
 public:
  StandInShell(Layout layout, RECT area, bool mirrored_worker = false);
  /// Destroys its windows and ends its thread.
  ~StandInShell();

  HWND progman() const { return progman_; }
  HWND icon_view() const { return icon_view_; }
  /// The WorkerW the sky windows belong in (classic: the one after the icon view's holder;
  /// raised: Progman's child); null until made.
  HWND worker() const;
  /// How many times Progman got the worker window's message with the right parameters.
  int asked() const;

  /// From now on Progman answers the worker window's message only once `answer` is called
  /// (or after 5 s), as a busy shell would.
  void hold_answers();
  /// Lets a held answer go; any thread.
  void answer();

  /// Registers the shell's window classes in the process, for stand-ins of any test:
  /// Progman with the procedure that answers the worker window's message.
  static void register_classes();

  /// Runs `task` on the shell's thread and waits for it.
  void on_shell(std::function<void()> task);

 private:
  void run(std::promise<void>& ready);
  void spawn_worker();
  static LRESULT CALLBACK progman_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  Layout layout_;
  RECT area_;
  bool mirrored_worker_;
  HWND progman_ = nullptr;
  HWND icon_view_ = nullptr;
  HWND decoy_ = nullptr;
  std::vector<HWND> holders_;
  mutable std::mutex lock_;
  HWND worker_ = nullptr;
  int asked_ = 0;
  HANDLE release_ = nullptr;  // lets a hung shell's thread go
  HANDLE answer_ = nullptr;   // lets a held answer go
  bool holding_ = false;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

/// The top-level windows from the top of the z-order, by class ("+view" after one holding
/// SHELLDLL_DefView), to show what a failed search saw.
std::string top_windows();

/// The primary monitor's rectangle.
RECT primary_monitor();

}  // namespace desktop_test
