/*
 * Decides whether an unattended run of the application passed. One shared run record collects the
 * stages reached, and the run ends on the first of three events: the last stage, the time limit,
 * or a failed first link attempt. All three go through finishWith, which fixes the status that
 * smokeExitStatus later returns. The record has no lock, so calls belong on the main queue's
 * thread.
 */
#include "app/smoke.h"

#include <cstdlib>
#include <set>

#include "platform/foundation/main_queue.h"

namespace {

struct SmokeRun {
  bool active = false;
  bool finished = false;
  int status = 0;
  std::set<std::string> reached;
  bool linked = false;  // the cloud link has connected once
  std::function<void(const std::string&)> log;
  std::function<void(int)> finish;
  fnd::TimerHandle limit;
};

SmokeRun& run() {
  static SmokeRun r;
  return r;
}

void finishWith(int status, const std::string& why) {
  SmokeRun& r = run();
  // Only the first outcome counts. The flag is set before the callbacks run, so a call made from
  // within them returns here.
  if (!r.active || r.finished) return;
  r.finished = true;
  r.status = status;
  r.limit.cancel();
  if (r.log) r.log(std::string("smoke: ") + (status == 0 ? "passed: " : "FAILED: ") + why);
  if (r.finish) r.finish(status);
}

}  // namespace

bool smokeModeRequested() {
  const char* v = std::getenv(kSmokeEnvironment);
  // Unset, empty and "0" mean off; any other text, even "false", means on.
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void smokeStart(std::function<void(const std::string&)> log, std::function<void(int)> finish,
                bool force) {
  if (!force && !smokeModeRequested()) return;
  SmokeRun& r = run();
  // Clears the stages and outcome of an earlier run before this one starts.
  r = SmokeRun{};
  r.active = true;
  r.log = std::move(log);
  r.finish = std::move(finish);
  if (r.log) {
    r.log("smoke: waiting up to " + std::to_string(kSmokeLimit.count()) +
          " s for the home to sign in and sync");
  }
  r.limit = fnd::MainQueue::main().postAfter(kSmokeLimit, [] {
    std::string missing;
    // Names just the stages still missing: with "signed in" reached, the message ends in "30 s:
    // synced".
    for (const char* stage : kSmokeStages) {
      if (!run().reached.count(stage)) missing += (missing.empty() ? "" : ", ") + std::string(stage);
    }
    finishWith(1, "not reached within " + std::to_string(kSmokeLimit.count()) + " s: " + missing);
  });
}

void smokeReached(const std::string& stage) {
  SmokeRun& r = run();
  if (!r.active || r.finished) return;
  // A repeated stage is ignored, so the finish is posted only once.
  if (!r.reached.insert(stage).second) return;
  if (r.log) r.log("smoke: " + stage);
  for (const char* s : kSmokeStages) {
    if (!r.reached.count(s)) return;
  }
  // Finished on a later turn, so whoever reported the last stage completes its own work first.
  fnd::MainQueue::main().post([] { finishWith(0, "every stage reached"); });
}

void smokeLinkLog(const std::string& line) {
  SmokeRun& r = run();
  // After the first connection the link's lines no longer matter here.
  if (!r.active || r.finished || r.linked) return;
  if (line.rfind("connected", 0) == 0) {
    r.linked = true;
  } else if (line.rfind("connect failed", 0) == 0) {
    finishWith(1, "the cloud link's first attempt failed: " + line);
  }
}

int smokeExitStatus() {
  const SmokeRun& r = run();
  if (!r.active) return 0;
  // A run without an outcome counts as failed.
  return r.finished ? r.status : 1;  // stopped (a signal) before the run was decided
}

void smokeReset() {
  // The limit is cancelled first, so an old run's timer cannot end a later one.
  run().limit.cancel();
  run() = SmokeRun{};
}
