// libseek: searches, edits and maintains object libraries from the command
// line, through tavimgr.dll and seekutil.dll, as the libraries' host does.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/libseek/commands.h"
#include "hosts/libseek/console_win32.h"
#include "hosts/libseek/core/command_line.h"
#include "hosts/libseek/text_encoding_win32.h"
#include "hosts/seekhost/dll_bindings.h"

int main(int argc, char** argv) {
  using libseek::ParsedCommandLine;
  libseek::UseBinaryStandardStreams();
  const ParsedCommandLine parsed = libseek::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kHelp:
      std::fputs(parsed.command ? libseek::CommandHelp(*parsed.command).c_str() : libseek::UsageText(), stdout);
      return libseek::kExitFound;
    case ParsedCommandLine::Outcome::kVersion:
      std::fputs("libseek " LIBSEEK_VERSION "\n", stdout);
      return libseek::kExitFound;
    case ParsedCommandLine::Outcome::kUsageError: {
      // In the messages' encoding, as every other message.
      libseek::Diagnostics messages(false);
      messages.WriteAnsiBytes(parsed.options.search.library_bytes);
      std::string usage = libseek::ShortUsage(parsed.command);
      if (!usage.empty() && usage.back() == '\n') usage.pop_back();
      messages.Line("libseek: " + parsed.error + "\n" + usage);
      return libseek::kExitError;
    }
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  // Names reach the DLLs in the ANSI code page: one it cannot hold would be
  // another name there (two entries "??"). The texts that a search looks
  // for are read from the UTF-16 command line; search checks its libraries.
  if (parsed.options.command != libseek::Command::kSearch && parsed.options.command != libseek::Command::kReplace) {
    const std::vector<libseek::ArgumentOutsideAnsi> outside = libseek::ArgumentsOutsideAnsi();
    if (!outside.empty()) {
      std::fprintf(stderr, "libseek: %s\n", libseek::ArgumentOutsideAnsiReason(outside.front()).c_str());
      return libseek::kExitError;
    }
  }
  // A search run from a terminal, or by a script, must not stop at a box that
  // nobody may be there to close: unless asked, boxes are closed at once and
  // printed.
  // A box stands for the failure that libseek then reports in one line; the
  // boxes that no failure took are printed as they were shown.
  libseek::Diagnostics diagnostics(!parsed.options.show_boxes);
  diagnostics.WriteAnsiBytes(parsed.options.search.library_bytes);
  try {
    seekhost::Dlls dlls;
    const int status = libseek::RunCommand(parsed.options, dlls, diagnostics);
    diagnostics.ReportBoxes();
    return status;
  } catch (const std::exception& error) {
    diagnostics.Error(error.what());
    return libseek::kExitError;
  }
}
