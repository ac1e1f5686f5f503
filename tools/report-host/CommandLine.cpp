/*
 * Turns report-host's argv into options, a command and its untouched arguments, and resolves which
 * library file to load. The options are read left to right until the first word without a leading
 * '-', which becomes the command. libraryPath prefers --lib and otherwise looks for the platform's
 * library file in the executable's folder; commandLibrary and commandResultSize let preview and
 * record override the global --lib and --size with their own. helpText assembles the usage text,
 * including the export list read from ExportTable.
 */
#include "CommandLine.h"

#include <fstream>

#include "ArgumentParser.h"
#include "DynamicLibrary.h"
#include "ExportTable.h"
#include "HostError.h"
#include "HostFiles.h"

namespace reporthost {

namespace {

#if defined(_WIN32)
constexpr const char* libraryFileName = "quilrun.dll";
#else
constexpr const char* libraryFileName = "libquilrun.so";
#endif

// Readable here means the file opens for reading.
bool isReadableFile(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

// index is shared with optionValue, which moves it onto the option's value; the loop's own ++index
// then steps past that value.
CommandLine::CommandLine(int argc, const char* const* argv) {
  int index = 1;
  auto optionValue = [&](const std::string& option) {
    // An option as the last word, such as "report-host --lib", has no value and gives a usage
    // error.
    if (index + 1 >= argc) throw HostError(ExitCode::Usage, option + " needs a value");
    return std::string(argv[++index]);
  };
  for (; index < argc; ++index) {
    const std::string word = argv[index];
    // --help ends parsing at once, so nothing after it is checked and no command is needed.
    if (word == "--help" || word == "-h") {
      helpRequested_ = true;
      return;
    }
    if (word == "--version") {
      versionRequested_ = true;
    } else if (word == "--lib") {
      libraryPath_ = optionValue(word);
    } else if (word == "--size") {
      resultSize_ = ArgumentParser::parseSize(optionValue(word), "--size");
    } else if (!word.empty() && word[0] == '-') {
      throw HostError(ExitCode::Usage, "unknown option " + word);
    } else {
      break;
    }
  }
  // With --version and no command the object is complete; any other run without a command is a
  // usage error.
  if (index >= argc) {
    if (versionRequested_) return;
    throw HostError(ExitCode::Usage, "no command given");
  }
  command_ = argv[index++];
  arguments_.assign(argv + index, argv + argc);
}

// A --lib path is returned without any check here; only the default beside the executable is
// tested for readability.
std::string CommandLine::libraryPath() const {
  if (!libraryPath_.empty()) return libraryPath_;
  const std::string folder = DynamicLibrary::executableFolder();
  if (folder.empty()) {
    throw HostError(ExitCode::Load,
                    "cannot find the report-host executable's folder; pass --lib PATH");
  }
  // For example, a folder /opt/x on POSIX gives /opt/x/libquilrun.so.
  const std::string path = folder + DynamicLibrary::pathSeparator() + libraryFileName;
  if (!isReadableFile(path)) {
    throw HostError(ExitCode::Load, std::string("no ") + libraryFileName + " in " + folder +
                                        " beside report-host; pass --lib PATH");
  }
  return path;
}

// An empty ownLibrary means the command had no --lib of its own; either way the chosen library is
// checked to be readable.
std::string CommandLine::commandLibrary(const std::string& ownLibrary) const {
  const std::string library = ownLibrary.empty() ? libraryPath() : ownLibrary;
  if (!HostFiles::isReadableFile(library)) {
    throw HostError(ExitCode::Load, "cannot read the library " + library);
  }
  return library;
}

// A negative own size means none was given: -1 yields the global --size, while 0 is kept as 0.
int CommandLine::commandResultSize(int ownResultSize) const {
  return ownResultSize >= 0 ? ownResultSize : resultSize_;
}

std::string CommandLine::helpText(const std::string& commandList) {
  std::string text =
      "Usage: report-host [--lib PATH] [--size N] COMMAND ARG...\n"
      "       report-host [--lib PATH] --version\n"
      "       report-host --help\n"
      "\n"
      "Loads the Quilrun library the way the report server does and calls its\n"
      "exports.\n"
      "\n"
      "Options (before the command):\n"
      "  --lib PATH   the library to load; default: " +
      std::string(libraryFileName) +
      " beside report-host\n"
      "  --size N     the result buffer's size in bytes, 0 or more; default: " +
      std::to_string(defaultResultSize) +
      "\n"
      "  --version    print report-host's version and the library's, then end\n"
      "  --help, -h   this text\n"
      "\n"
      "Commands:\n" +
      commandList +
      "\n"
      "call tt_NAME ARG...\n"
      "  Calls the export with a result buffer of --size bytes and prints the\n"
      "  result and a newline. The ARGs are the export's parameters from the\n"
      "  fourth on, in order: text as given; int, int64 and double as decimal\n"
      "  numbers passed by pointer. The argument " +
      std::string(ArgumentParser::nullArgument) +
      " passes a null pointer instead.\n"
      "\n"
      "render TEMPLATE DATAFILE... [--threads N] [--repeat M] [--quiet] [--fallbacks]\n"
      "  Renders the template for the data file and prints it; a summary line\n"
      "  (renderings, calls, errors, fallbacks, time per call) goes to\n"
      "  stderr. The template is text with fields such as\n"
      "    {{ tt_getLabel(\"tdsls.orno\", 18, 1) | 18 }}\n"
      "  calling an export with its arguments after the data file (the data\n"
      "  file itself is implied); arguments are \"texts\", numbers, null or\n"
      "  calls; \"| 18\" pads to 18 characters, \"| >18\" right-aligns, \"| trim\"\n"
      "  drops line breaks at the ends; {{# ...}} is a comment. --threads N renders on N threads "
      "at once, each --repeat M\n"
      "  times, taking the data files in turn; --quiet prints only the summary.\n"
      "  --fallbacks (one thread) lists on stderr each call of the first rendering\n"
      "  that answered with its fallback, as TEMPLATE:LINE:COLUMN, the call, its\n"
      "  answer and the reason from the installation's log.\n"
      "\n"
      "preview TEMPLATE [--fixtures FILE] [--watch] [--keep] [--lib PATH] [--size N]\n"
      "  Lays out an installation in a new temporary folder (log level 4), starts\n"
      "  erp-sim from report-host's folder with the fixtures (default: the demo\n"
      "  fixtures, demo-fixtures.xml beside report-host), writes the data file of\n"
      "  the fixtures' recorded session (else their first) and its first data\n"
      "  file, and renders the template as render --fallbacks does. Then it\n"
      "  stops erp-sim and removes the folder\n"
      "  (--keep leaves it). --watch renders again whenever the template or the\n"
      "  fixtures change, until Ctrl-C.\n"
      "\n"
      "record TEMPLATE DATAFILE --upstream URL --out FIXTURES [--replace] [--verify]\n"
      "       [--keep] [--lib PATH] [--size N]\n"
      "  Renders the template once against the live ERP web service at URL through\n"
      "  erp-sim record (from report-host's folder), which writes the answers into\n"
      "  FIXTURES (merged into an existing file unless --replace; --verify checks\n"
      "  the service's certificate). DATAFILE is the live report run's data file,\n"
      "  NAME-i: a copy of it, pointed at the recorder, is rendered for NAME in a\n"
      "  scratch installation as preview does. The recorder's summary follows on\n"
      "  stderr. Then preview TEMPLATE --fixtures FIXTURES renders the same offline.\n"
      "  Exit code 5 when requests failed: FIXTURES is written without them.\n"
      "\n"
      "check DATAFILE\n"
      "  Finds the library's files the way the library does for this executable\n"
      "  and prints one line per step with OK, WARN or FAIL: executable,\n"
      "  library and its version, configuration, log level, log folder, data\n"
      "  share, data file, session, web-service URL and a properties request.\n"
      "  Exit code 1 when one failed.\n"
      "\n"
      "Exports:\n";
  // Each export is listed with its parameters as ExportTable describes them, so the list follows
  // the table.
  for (const ExportTable::Entry& entry : ExportTable::entries()) {
    text += std::string("  ") + entry.name + "  " + entry.describeParameters() + "\n";
  }
  // These codes are the values of ExitCode used by HostError throughout report-host.
  text +=
      "\n"
      "Exit codes: 0 done; 1 other failure; 2 bad command line; 3 library not\n"
      "loadable or export missing; 4 the library broke the calling convention\n"
      "(non-zero return, result not NUL-terminated); 5 record: requests failed and\n"
      "are not recorded.\n";
  return text;
}

}  // namespace reporthost
