// Smoke mode of the application: with SMARTHOME_SMOKE=1 in its environment the application ends
// by itself, with exit status 0 once the embedded home has signed in and synced, or 1 when that
// has not happened within kSmokeLimit of the start. `.ci/run` runs `make run` this way after the
// suites, so a fresh machine proves that the application still starts, signs in and syncs.
//
// The run passes through named stages; each place that reaches one calls smokeReached() (a no-op
// outside smoke mode). Screens add their stages to kSmokeStages as they land, so the run fails
// when one of them does not show.
#pragma once

#include <chrono>
#include <functional>
#include <string>

inline constexpr const char* kSmokeEnvironment = "SMARTHOME_SMOKE";
inline constexpr std::chrono::seconds kSmokeLimit{30};

// The stages a smoke run must reach, in any order.
inline constexpr const char* kSmokeStages[] = {"signed in", "synced"};

// True when the environment asks for smoke mode.
bool smokeModeRequested();

// Starts a smoke run on the main queue when requested (or when `force`, for tests): arms the
// time limit. `finish` is called once, on the main queue, with the exit status the run earned
// (the application stops its queue there). Logs through `log`.
void smokeStart(std::function<void(const std::string&)> log, std::function<void(int)> finish,
                bool force = false);

// Marks a stage as reached; once every stage is, the run finishes with 0.
void smokeReached(const std::string& stage);

// Reads a line of the cloud link's log: the run fails at once when the link's first attempt does
// not connect ("connect failed" before any "connected"), since every peer of the run listens
// before the link is first made. Later losses and retries are the link's ordinary work.
void smokeLinkLog(const std::string& line);

// The exit status the application returns: the smoke run's, or 0 outside smoke mode.
int smokeExitStatus();

// Forgets the run (tests).
void smokeReset();
