// The desktop program's responsiveness: the start to the first painted main
// window, the window thread's lateness while a long Read runs with the
// simulator's timing model on, a log flood through the console bridge from
// the worker's side, and the CPU an idle connected window takes.
//
// Runs under Xvfb for the figures that count (QT_QPA_PLATFORM=xcb); without
// a display it falls back to the offscreen platform.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "settings/settings.h"
#include "sim/sim.h"
#include "ui/desktop_session.h"
#include "ui/form_table.h"
#include "ui/main_window.h"

using namespace korvane;

namespace {

// Shared by the rigs, so the table is loaded once. FirstPaintedWindow loads its own copy instead,
// because there the loading belongs to the measured time.
const ChipDatabase& Database() {
  static const ChipDatabase database = [] {
    ChipDatabase loaded;
    LoadChipDatabase(loaded);
    return loaded;
  }();
  return database;
}

// User and system time summed over all threads of the process, so the worker's share counts as
// well as the window thread's.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds since this process started, from the kernel's start time (in
// clock ticks since boot) and the uptime.
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string field;
  // Each pass overwrites field, so the loop ends with the 22nd word, the start time. Counting by
  // blanks relies on the command name, the second field, having no space in it.
  for (int i = 0; i < 22 && stat >> field; ++i) {
  }
  // With 100 ticks per second, a start value of 123456 means 1234.56 s after boot.
  const double start = std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::ifstream uptime("/proc/uptime");
  double now = 0;
  uptime >> now;
  return now - start;
}

class FirstPaint : public QObject {
 public:
  // A filter sees the event before the widget does, so painted turns true as the first paint is
  // delivered. The base class's result is passed on so that the widget still gets to paint.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) painted = true;
    return QObject::eventFilter(watched, event);
  }
  bool painted = false;
};

// The desktop session, its window and a simulated programmer with a chip inserted, started by the
// constructor and shut down by the destructor. With timing false the port's timing model is left
// as it was built.
struct Rig {
  explicit Rig(bool timing, ChipMode family = ChipMode::kUoc) : port(clock) {
    sim::SimProgrammer& programmer = port.AddProgrammer();
    programmer.InsertChip(sim::MakeChipOfFamily(Database(), family));
    if (timing) {
      sim::TimingModel model;
      model.enabled = true;
      port.SetTiming(model);
    }
    settings.fileName = u"/tmp/korvane-bench-dump.bin";
    settings.binFormat = 1;
    settings.autoset = 0;
    session =
        std::make_unique<ui::DesktopSession>(window, settings, Database(), port, clock,
                                             std::filesystem::temp_directory_path() / "korvane-bench-locks");
    window.show();
    session->Start();
  }
  ~Rig() { session->Shutdown(); }

  // Pumps the window's events until the status reads Ready and the Sign control is enabled, and
  // gives up with false after 10 s. Both conditions are needed, as either one alone can hold while
  // the other does not.
  bool WaitOnline() {
    QElapsedTimer waited;
    waited.start();
    while (window.StatusText()->text() != QStringLiteral("Ready") ||
           !window.Control(ui::control::kSign)->isEnabled()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (waited.elapsed() > 10000) return false;
    }
    // Another 700 ms of event handling lets work queued by the start drain, so that it does not
    // fall into the measurement that follows.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
  }

  // The order of these members matters. The port is built from the clock, and the session,
  // declared last, is destroyed first, while the window, settings, port and clock it was given
  // still exist.
  SteadyClock clock;
  sim::SimPort port;
  Settings settings;
  ui::MainWindow window;
  std::unique_ptr<ui::DesktopSession> session;
};

void FirstPaintedWindow(benchmark::State& state) {
  for (auto _ : state) {
    // Taken just before the timer starts, so the two spans add up without overlap: 0.25 s before
    // and 180 ms after give 430 ms since the process start.
    const double before = SecondsSinceProcessStart();
    QElapsedTimer timer;
    timer.start();
    Settings settings = LoadSettings();
    ChipDatabase database;
    LoadChipDatabase(database);
    SteadyClock clock;
    sim::SimPort port(clock);
    port.AddProgrammer().InsertChip(sim::MakeChipOfFamily(database, ChipMode::kUoc));
    ui::MainWindow window;
    FirstPaint watcher;
    // A scroll area's contents are painted on its viewport, so the filter has to sit there and not
    // on the log widget itself.
    window.Log()->viewport()->installEventFilter(&watcher);
    ui::DesktopSession session(window, settings, database, port, clock,
                               std::filesystem::temp_directory_path() / "korvane-bench-locks");
    window.show();
    session.Start();
    while (!watcher.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.counters["window_ms"] = ms;
    // The first run also carries the process's own start (Qt's platform, the
    // program's libraries): the figure an operator sees.
    state.counters["since_process_start_ms"] = before * 1000.0 + ms;
    session.Shutdown();
  }
}
BENCHMARK(FirstPaintedWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

void LatenessDuringRead(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig(true);
    if (!rig.WaitOnline()) {
      state.SkipWithError("programmer did not come online");
      return;
    }
    rig.settings.codeSize = 0x8000;
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 0;
    QTimer tick;
    // Slack in the timer itself would be counted as lateness of the window thread, so the precise
    // type is asked for.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (expected != 0) lateness.push_back(static_cast<double>(now - expected) / 1e6);
      // The next tick is due 10 ms after this one ran, not on a fixed grid, so one stall is not
      // counted again in later ticks. A tick at 100 ms expects 110; if the next comes at 113, it
      // records 3 ms and expects 123.
      expected = now + 10'000'000;
    });
    tick.start();
    // A dump left by an earlier run would stop the Read at the overwrite question.
    std::filesystem::remove("/tmp/korvane-bench-dump.bin");
    rig.session->Cycle().PostCommand(OperatorCommand::kRead);
    QElapsedTimer run;
    run.start();
    // Zero also means that no command is pending, so the poll below would quit at once if it
    // looked before the Read was taken up. The wait is limited to 2 s in case the change is
    // missed.
    while (rig.session->Shared().pendingCommand.load() == 0 && run.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The window thread waits in its own event loop, as in the program.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (rig.session->Shared().pendingCommand.load() == 0) loop.quit();
    });
    poll.start(50);
    loop.exec();
    tick.stop();
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_SHOW_LOG"))
      std::fputs(qPrintable(rig.window.Log()->Text()), stderr);
    std::sort(lateness.begin(), lateness.end());
    // back() and the percentile index need at least one sample.
    if (lateness.empty()) continue;
    state.counters["read_s"] = static_cast<double>(run.elapsed()) / 1000.0;
    state.counters["ticks"] = static_cast<double>(lateness.size());
    // The index stays below the size for any non-empty list: 500 samples give 495, the 496th
    // smallest.
    state.counters["p99_ms"] = lateness[lateness.size() * 99 / 100];
    state.counters["worst_ms"] = lateness.back();
  }
}
BENCHMARK(LatenessDuringRead)->Iterations(1)->Unit(benchmark::kMillisecond);

void LogFlood(benchmark::State& state) {
  Rig rig(false);
  rig.WaitOnline();
  constexpr int kLines = 20000;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    QElapsedTimer timer;
    timer.start();
    // The worker captures locals of this pass by reference, so it has to be joined before they go
    // out of scope.
    std::thread worker([&] {
      for (int i = 0; i < kLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "   Error at 0x%05X: readen 0x00, must be 0xFF!\r\n", i);
        rig.session->Console().AppendLog(line);
      }
      done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The flag is set after the last AppendLog has returned and is looked at every 5 ms, so the
      // measured time can run over by about one such step.
      if (done) loop.quit();
    });
    poll.start(5);
    loop.exec();
    worker.join();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // 20000 lines in 0.5 s come out as 40000 lines per second.
    state.counters["lines_per_s"] = kLines / seconds;
  }
}
BENCHMARK(LogFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

void IdleConnectedCpu(benchmark::State& state) {
  Rig rig(false);
  rig.WaitOnline();
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    // The window thread waits in its event loop for 10 s, so what is counted is the work that
    // timers and the session's threads cause by themselves.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    // 0.05 s of CPU over 10 s gives 0.5 percent. Several busy threads together could pass 100.
    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(timer.elapsed()) / 1000.0);
  }
}
BENCHMARK(IdleConnectedCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // QApplication picks its platform when it is constructed, so this choice has to be made before.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Set before anything looks them up, so that code following the XDG variables uses these
  // directories and not the user's own.
  qputenv("XDG_CONFIG_HOME", "/tmp/korvane-bench-config");
  qputenv("XDG_STATE_HOME", "/tmp/korvane-bench-state");
  // Qt takes its own options out of argv first; the benchmark library then parses what is left.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
