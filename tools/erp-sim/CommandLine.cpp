/*
 * Parses erp-sim's arguments into CommandLine's fields in one pass, turning each mistake into a
 * usage SimError. A leading "record" word selects record mode. After that, each mode-specific
 * option is accepted only in its own mode; in the other mode it falls through to the
 * unknown-argument error. Once every word has been read, the options that the mode requires are
 * checked, unless --help has already ended the pass.
 */
#include "CommandLine.h"

#include "Numbers.h"
#include "Recording.h"
#include "SimError.h"

namespace erpsim {

namespace {

// Every usage error ends with the same hint, as in "unknown argument '-x'; see erp-sim --help".
SimError usage(const std::string& message) {
  return SimError(ExitCode::Usage, message + "; see erp-sim --help");
}

// text as a whole decimal number in [low, high]; what names the option.
int parseNumber(const std::string& text, int low, int high, const std::string& what) {
  // Reading the number and checking its range are separate steps, so a non-number and an
  // out-of-range number get different messages: "--threads 0" gives "--threads must be between 1
  // and 1024".
  const std::optional<int> value = Numbers::narrow(text);
  if (!value) throw usage(what + " needs a number, not '" + text + "'");
  if (*value < low || *value > high) {
    throw usage(what + " must be between " + std::to_string(low) + " and " + std::to_string(high));
  }
  return *value;
}

}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv) {
  // The values that follow argument i, or a usage error naming the option.
  auto value = [&](int& i, const std::string& option) -> std::string {
    // The lambda is called with i on the option and fails when no word follows it, as for "erp-sim
    // --port" (argc 2, i 1). Otherwise it advances i past the value so that the loop does not read
    // the value as an option.
    if (i + 1 >= argc) throw usage(option + " needs a value");
    return argv[++i];
  };
  int first = 1;
  // Only the first argument can select record mode; "record" in any later position is an unknown
  // argument.
  if (argc > 1 && std::string(argv[1]) == "record") {
    mode_ = Mode::Record;
    first = 2;
  }
  const bool recording = mode_ == Mode::Record;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    // Returning here skips the required-option checks below, so "erp-sim --help" works without
    // --data; words before it have already been checked and can still throw.
    if (word == "--help" || word == "-h") {
      help_ = true;
      return;
    } else if (word == "--port") {
      // Port 0 is accepted and leaves the choice of port to the system at bind time.
      port_ = parseNumber(value(i, word), 0, 65535, word);
    } else if (word == "--data" && !recording) {
      dataFile_ = value(i, word);
    } else if (word == "--upstream" && recording) {
      upstream_ = value(i, word);
      // rfind from position 0 can only match at the start, so this is a prefix test.
      if (upstream_.rfind("http://", 0) != 0 && upstream_.rfind("https://", 0) != 0) {
        throw usage("--upstream needs an http:// or https:// URL, not '" + upstream_ + "'");
      }
    } else if (word == "--out" && recording) {
      outFile_ = value(i, word);
    } else if (word == "--replace" && recording) {
      replace_ = true;
    } else if (word == "--verify" && recording) {
      verify_ = true;
    } else if (word == "--data-file" && recording) {
      servedDataFile_ = value(i, word);
      // An explicitly empty value, as in --data-file "", is refused here.
      if (servedDataFile_.empty()) throw usage("--data-file needs a data file name");
    } else if (word == "--tls") {
      certificateFile_ = value(i, word);
      // --tls takes two words; the second lookup's label makes a missing key read as "--tls CERT
      // needs a value".
      keyFile_ = value(i, word + " CERT");
    } else if (word == "--threads") {
      threads_ = static_cast<std::size_t>(parseNumber(value(i, word), 1, 1024, word));
    } else {
      throw usage("unknown argument '" + word + "'");
    }
  }
  // These checks come after the loop so that options can be given in any order.
  if (recording) {
    if (upstream_.empty()) throw usage("record needs --upstream URL");
    if (outFile_.empty()) throw usage("record needs --out FILE");
  } else if (dataFile_.empty()) {
    throw usage("--data FILE is required");
  }
}

std::string CommandLine::helpText() {
  return "usage: erp-sim [--port N] --data FILE [--tls CERT KEY] [--threads N]\n"
         "       erp-sim record --upstream URL --out FILE [--port N] [--replace]\n"
         "                      [--verify] [--data-file NAME] [--tls CERT KEY]\n"
         "                      [--threads N]\n"
         "\n"
         "Simulates the ERP web service for the Quilrun library: answers the\n"
         "endpoints store, properties and call from the fixture FILE.\n"
         "\n"
         "  --port N         port on 127.0.0.1 (default 8312; 0 picks a free one)\n"
         "  --data FILE      fixture file (XML, see tools/erp-sim/README.md)\n"
         "  --tls CERT KEY   serve HTTPS with this PEM certificate and key\n"
         "  --threads N      worker threads, one per open connection (default 32)\n"
         "\n"
         "Prints the web-service URL (for example http://127.0.0.1:8312/svcgw) as\n"
         "its first line and runs until SIGINT or SIGTERM. Test endpoints:\n"
         "GET /stats, POST /stats/reset, GET /last?endpoint=E[&part=headers],\n"
         "GET and POST /faults.\n"
         "\n"
         "record: forwards every request of the three endpoints to the web service\n"
         "at URL (such as https://erp:8443/svcgw), answers with its reply unchanged,\n"
         "and on SIGINT or SIGTERM writes what the replies held into the fixture\n"
         "FILE, merged into FILE's answers unless --replace. The recording's\n"
         "session is " +
         std::string(Recording::sessionId) +
         "; a data file for a replay names it.\n"
         "  --upstream URL   base URL of the live web service\n"
         "  --out FILE       fixture file to write\n"
         "  --replace        do not keep FILE's answers\n"
         "  --verify         verify the web service's certificate (default: accept any)\n"
         "  --data-file NAME the recorded session serves data file NAME, also when\n"
         "                   no answer for it was recorded\n";
}

}  // namespace erpsim
