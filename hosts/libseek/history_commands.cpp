/*
 * Carries out the history, export --version, restore, undo and prune commands by asking a
 * StoreExtensions object about the library named in the operands. A store call may give no result
 * at all, when the store lacks the operation, or a result with a status; Succeeded reduces both to
 * one yes or no and reports the failure. Results go to stdout, mostly as lines of text with tabs
 * between the fields, and failures go to Diagnostics. The commands index the operands without
 * checking, so the command line must have been checked for their number beforehand.
 */
#include "hosts/libseek/history_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/libseek/commands.h"
#include "hosts/libseek/core/failure_report.h"
#include "hosts/libseek/core/history_times.h"
#include "hosts/libseek/core/output_format.h"
#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/store_extensions.h"
#include "qxtavi.h"

namespace libseek {

using seekhost::EntryTypeName;
namespace {

// Writes by length, so the text needs no terminator; the commands flush stdout once, after their
// last line.
void PrintOut(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// What was asked of a store without history, or what the store refused.
bool Succeeded(const std::optional<seekhost::StoreResult>& result, const std::string& what, Diagnostics& diagnostics) {
  // An empty optional must be ruled out first, as there is no status to read in it.
  if (!result) {
    diagnostics.Error(what + ": this library store keeps no history (its qxtavi.dll lacks the operation)");
    return false;
  }
  if (result->status != 0) {
    diagnostics.Line(FailureLine(what, result->error_text, result->status, ""));
    return false;
  }
  return true;
}

// A type without a name still shows its number: if 99 has none, the text is "type 99".
std::string TypeText(std::int16_t type) {
  const std::string_view name = EntryTypeName(type);
  return name.empty() ? "type " + std::to_string(type) : std::string(name);
}

// Job 0 marks what was written before any job was recorded. Job 7 described as "nightly" gives
// "job 7 (nightly)", and plain "job 7" when the map does not hold it.
std::string JobText(std::int32_t job, const std::map<std::int32_t, std::string>& descriptions) {
  if (job == 0) return "before history";
  const auto found = descriptions.find(job);
  return "job " + std::to_string(job) + (found != descriptions.end() ? " (" + found->second + ")" : "");
}

std::map<std::int32_t, std::string> Descriptions(const std::vector<seekhost::JobInfo>& jobs) {
  std::map<std::int32_t, std::string> descriptions;
  for (const seekhost::JobInfo& job : jobs) descriptions[job.job] = job.description;
  return descriptions;
}

}  // namespace

// The jobs are read for both forms of the command: with one operand they are the output, with two
// they supply the descriptions shown beside each version's job numbers.
int HistoryCommand(const Options& options, Diagnostics& diagnostics) {
  const std::string& library = options.operands[0];
  seekhost::StoreExtensions store;
  std::vector<seekhost::JobInfo> jobs;
  if (!Succeeded(store.ListJobs(library, &jobs), library, diagnostics)) return kExitError;
  if (options.operands.size() == 1) {
    for (const seekhost::JobInfo& job : jobs) {
      std::string line = std::to_string(job.job) + "\t" + UtcTimeText(job.time_stamp) + "\t" +
                         std::to_string(job.versions) + "\t" + job.description;
      // The optional fields come last, so the first four columns keep their places in every line;
      // 0 in undoes or undone_by means there is no such job.
      if (job.undoes != 0) line += "\tundoes job " + std::to_string(job.undoes);
      if (job.undone_by != 0) line += "\tundone by job " + std::to_string(job.undone_by);
      if (job.pruned) line += "\tpruned: cannot be undone";
      PrintOut(line);
    }
    std::fflush(stdout);
    return kExitFound;
  }
  const std::string& entry = options.operands[1];
  std::vector<seekhost::VersionInfo> versions;
  if (!Succeeded(store.ListVersions(library, entry, &versions), library + ":" + entry, diagnostics)) {
    return kExitError;
  }
  const std::map<std::int32_t, std::string> descriptions = Descriptions(jobs);
  for (const seekhost::VersionInfo& version : versions) {
    // Version 0 is the text the library holds now, and the others are earlier ones shown by
    // number.
    std::string line = (version.version == 0 ? std::string("current") : std::to_string(version.version)) + "\t" +
                       UtcTimeText(version.time_stamp) + "\t" + TypeText(version.type) + "\t" +
                       std::to_string(version.size) + "\t" + version.name + "\t" +
                       JobText(version.written_by, descriptions);
    // Only an earlier version has a successor. No next_name means that the entry was deleted, a
    // different one that it was renamed, and the same name that it was simply written again, which
    // adds nothing to the line.
    if (version.version != 0) {
      line += "\treplaced by " + JobText(version.replaced_by, descriptions);
      if (!version.next_name) {
        line += ": deleted";
      } else if (*version.next_name != version.name) {
        line += ": renamed " + *version.next_name;
      }
    }
    PrintOut(line);
  }
  std::fflush(stdout);
  return kExitFound;
}

// Needs options.version to be set, as it is dereferenced unchecked.
int ExportVersionCommand(const Options& options, Diagnostics& diagnostics) {
  const std::string& library = options.operands[0];
  const std::string& entry = options.operands[1];
  const std::int32_t wanted = *options.version;
  seekhost::StoreExtensions store;
  std::vector<seekhost::VersionInfo> versions;
  if (!Succeeded(store.ListVersions(library, entry, &versions), library + ":" + entry, diagnostics)) {
    return kExitError;
  }
  // ExportVersion takes a version number but no entry name, so finding the number in this entry's
  // own list is what ties it to the entry; the list also gives the size to ask for. The pointer
  // goes into versions, which must not change while it is used.
  const seekhost::VersionInfo* found = nullptr;
  for (const seekhost::VersionInfo& version : versions) {
    if (version.version == wanted) found = &version;
  }
  if (found == nullptr) {
    diagnostics.Line(FailureLine(library + ":" + entry, "no earlier version " + std::to_string(wanted) + " of " + entry,
                                 QXTAVI_STATUS_NO_SUCH_VERSION, "libseek history " + library + " " + entry));
    return kExitError;
  }
  std::string source;
  if (!Succeeded(store.ExportVersion(library, wanted, found->size, &source), library + ":" + entry, diagnostics)) {
    return kExitError;
  }
  // Without a FILE operand the source goes to stdout with no newline added.
  if (options.operands.size() < 3) {
    std::fwrite(source.data(), 1, source.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitFound : kExitError;
  }
  // Binary mode keeps the line ends just as the store gave them.
  std::ofstream file(options.operands[2], std::ios::binary | std::ios::trunc);
  file.write(source.data(), static_cast<std::streamsize>(source.size()));
  file.close();
  // Tested after close, so that a failed open, a failed write and a failed final flush all end up
  // here.
  if (!file) {
    diagnostics.Error(options.operands[2] + ": cannot write the file (is its folder there, and writable?)");
    return kExitError;
  }
  return kExitFound;
}

int RestoreCommand(const Options& options, Diagnostics& diagnostics) {
  const std::string& library = options.operands[0];
  const std::string& entry = options.operands[1];
  // Without a VERSION operand the store is given 0. The operand must already be known to be a
  // number, since std::stoi throws on other text.
  const std::int32_t version = options.operands.size() > 2 ? std::stoi(options.operands[2]) : 0;
  seekhost::StoreExtensions store;
  std::vector<std::string> messages;
  const std::optional<seekhost::StoreResult> restored = store.RestoreVersion(library, entry, version, &messages);
  // Printed before the result is looked at, so the compiler's messages appear whether or not the
  // restore succeeded.
  for (const std::string& message : messages) diagnostics.Line(CompileMessageReport(library, entry, message));
  if (!Succeeded(restored, library + ":" + entry + ": not restored", diagnostics)) return kExitError;
  std::vector<seekhost::VersionInfo> versions;
  // The job number is read from the last version listed, so this relies on the store's order. If
  // the list comes back empty, only this line is dropped and the command still succeeds.
  if (store.ListVersions(library, entry, &versions) && !versions.empty()) {
    PrintOut(library + ":" + entry + ": restored, as job " + std::to_string(versions.back().written_by));
  }
  std::fflush(stdout);
  return kExitFound;
}

// Each library is undone on its own, and a failure does not stop the rest. An error outranks
// "nothing to undo" in the exit code, whichever comes first.
int UndoCommand(const Options& options, Diagnostics& diagnostics) {
  int exit_code = kExitFound;
  for (const std::string& library : options.operands) {
    seekhost::StoreExtensions store;
    std::int32_t undone = 0;
    const std::optional<seekhost::StoreResult> result = store.UndoLastJob(library, &undone);
    // Checked ahead of Succeeded, which would report this non-zero status as a failure.
    if (result && result->status == QXTAVI_STATUS_NOTHING_TO_UNDO) {
      PrintOut(library + ": no job left to undo");
      if (exit_code == kExitFound) exit_code = kExitNothingFound;
      continue;
    }
    if (!Succeeded(result, library + ": not undone", diagnostics)) {
      exit_code = kExitError;
      continue;
    }
    std::vector<seekhost::JobInfo> jobs;
    // Read only to describe the job: undoing job 7 with 3 versions ends in "3 writes taken back",
    // and without a match the line stops at "job 7 undone".
    store.ListJobs(library, &jobs);
    std::string line = library + ": job " + std::to_string(undone) + " undone";
    for (const seekhost::JobInfo& job : jobs) {
      if (job.job == undone) {
        line += " (" + job.description + "): " + std::to_string(job.versions) +
                (job.versions == 1 ? " write" : " writes") + " taken back";
      }
    }
    PrintOut(line);
  }
  std::fflush(stdout);
  return exit_code;
}

int PruneCommand(const Options& options, Diagnostics& diagnostics) {
  int exit_code = kExitFound;
  // An option that was not given is passed as -1 for keep and as 0 for before.
  const std::int32_t keep = options.keep.value_or(-1);
  // The store's times are 32 bits wide: a later date is after them all.
  const auto before = static_cast<std::int32_t>(std::min<std::int64_t>(options.before.value_or(0), INT32_MAX));
  for (const std::string& library : options.operands) {
    seekhost::StoreExtensions store;
    std::int32_t removed = 0;
    // A library that cannot be pruned sets the exit code, and the remaining ones are still tried.
    if (!Succeeded(store.PruneHistory(library, keep, before, &removed), library + ": not pruned", diagnostics)) {
      exit_code = kExitError;
      continue;
    }
    PrintOut(library + ": " + std::to_string(removed) + (removed == 1 ? " earlier version" : " earlier versions") +
             " removed");
  }
  std::fflush(stdout);
  return exit_code;
}

}  // namespace libseek
