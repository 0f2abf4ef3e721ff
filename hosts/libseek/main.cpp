// libseek: searches, edits and maintains object libraries from the command
// line, through tavimgr.dll and seekutil.dll, as the libraries' host does.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "console_win32.h"
#include "core/command_line.h"
#include "dll_bindings.h"

int main(int argc, char** argv) {
  using libseek::ParsedCommandLine;
  libseek::UseBinaryStandardStreams();
  const ParsedCommandLine parsed = libseek::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kHelp:
      std::fputs(libseek::UsageText(), stdout);
      return libseek::kExitFound;
    case ParsedCommandLine::Outcome::kUsageError:
      std::fprintf(stderr, "libseek: %s\n%s", parsed.error.c_str(), libseek::UsageText());
      return libseek::kExitError;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  // A search run from a terminal, or by a script, must not stop at a box that
  // nobody may be there to close: unless asked, boxes are closed at once and
  // printed.
  libseek::Diagnostics diagnostics(!parsed.options.show_boxes);
  try {
    libseek::Dlls dlls([&diagnostics] { diagnostics.ReportBoxes(); });
    return libseek::RunCommand(parsed.options, dlls, diagnostics);
  } catch (const std::exception& error) {
    diagnostics.ReportBoxes();
    diagnostics.Error(error.what());
    return libseek::kExitError;
  }
}
