// What became of a run, for the program's exit status.
//
//   0  everything asked for was done;
//   1  nothing could run: no language file, or no configuration that can
//      be run (not there, a mistake outside its groups, no group without
//      one);
//   2  the run went on, but something asked for failed: a group with a
//      mistake in its configuration lines or without an area, a message
//      base that is there and does not open, the tosser configuration
//      could not be read, or a report, a post, the log file or the data
//      file could not be written (or memory ran out).
//
// An area whose message base is not there is no failure: removed and
// pass-through areas are common. Every part of the run that can fail notes
// it in the one RunStatus the application keeps; main returns ExitCode().
#ifndef ZENDRA_UTIL_RUN_STATUS_H_
#define ZENDRA_UTIL_RUN_STATUS_H_

namespace zendra {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNothingRan = 1;
inline constexpr int kExitFailed = 2;

class RunStatus {
 public:
  // Something asked for could not be done; the run goes on.
  void NoteFailure() { failed_ = true; }
  // The run could not start (no language file, no usable configuration).
  void NoteNothingRan() { nothing_ran_ = true; }

  bool failed() const { return failed_; }
  int ExitCode() const {
    if (nothing_ran_) return kExitNothingRan;
    return failed_ ? kExitFailed : kExitDone;
  }

 private:
  bool failed_ = false;
  bool nothing_ran_ = false;
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_RUN_STATUS_H_
