/*
 * Implements the render command. parseOptions turns the command's words into Options. run then
 * parses the template, loads the library, builds one ReportRenderer, and has options.threads
 * threads each render options.repeat times, with the calling thread doing the work of thread 0.
 * Each thread adds only into its own Tally, so threads share no counters. Only rendering number 0
 * gets the LogReasons observer, and only it supplies the printed text and the listed fallbacks.
 * After the join, the library is unloaded, the tallies are summed, and the report, the fallback
 * lines and the summary are written.
 */
#include "RenderCommand.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "ArgumentParser.h"
#include "DynamicLibrary.h"
#include "ExportTable.h"
#include "HostError.h"
#include "LogReasons.h"
#include "ReportRenderer.h"
#include "ReportTemplate.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"

namespace reporthost {

namespace {

// What one thread's renderings add up to.
struct Tally {
  long long renderings = 0;
  long long calls = 0;
  long long errors = 0;
  long long fallbacks = 0;
  // This is the sum of each rendering's own time, so with several threads it can exceed the wall
  // time. The summary shows wall time as the total and uses this sum for the per-call and
  // per-rendering times.
  double seconds = 0;  // time spent rendering
  std::string firstError;
};

// Picks the unit that puts at least one digit before the point. For example, 2.5 gives "2.50 s",
// 0.0042 gives "4.20 ms" and 0.0000031 gives "3.10 us". Zero lands in microseconds.
std::string formatDuration(double seconds) {
  char text[64];
  if (seconds >= 1.0) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  }
  return text;
}

// text as a template's text literal shows it.
std::string quoted(const std::string& text) {
  std::string shown = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        shown += "\\\"";
        break;
      case '\\':
        shown += "\\\\";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      default:
        // Other control bytes get a two-digit hex escape, so byte 0x01 shows as \x01. Bytes 0x80
        // and above, such as parts of UTF-8 sequences, are copied unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
          shown += escaped;
        } else {
          shown += c;
        }
    }
  }
  return shown + "\"";
}

// "NAME:LINE:COLUMN: tt_getLabel(\"x\", 5, 1) answered \"x\": REASON; REASON"
// for a call that answered with a fallback.
std::string describeFallback(const std::string& templateName, const ReportRenderer::Call& call) {
  // The call's arguments match the export's parameters one to one, the data
  // file included, which the template leaves out.
  const std::vector<ExportTable::Parameter>& parameters =
      ExportTable::find(call.function)->parameters;
  std::string text = templateName + ":" + std::to_string(call.line) + ":" +
                     std::to_string(call.column) + ": " + call.function + "(";
  // Skips the implied data file so that the listed arguments line up with what the template wrote.
  const std::size_t first =
      !parameters.empty() && std::string(parameters.front().name) == "dataFile" ? 1 : 0;
  // Bounded by both sizes so that neither the arguments nor the parameters are indexed past their
  // end.
  for (std::size_t i = first; i < call.arguments.size() && i < parameters.size(); ++i) {
    const std::string& argument = call.arguments[i];
    if (i > first) text += ", ";
    // A null argument prints as the template's null keyword. Text parameters are quoted again, and
    // numbers are shown as they were passed.
    if (ArgumentParser::isNull(argument)) {
      text += "null";
    } else if (std::string(parameters[i].type) == "text") {
      text += quoted(argument);
    } else {
      text += argument;
    }
  }
  text += ") answered " + quoted(call.result) + ": ";
  if (call.reasons.empty()) return text + "(the log gives no reason)";
  for (std::size_t i = 0; i < call.reasons.size(); ++i) {
    text += (i == 0 ? "" : "; ") + call.reasons[i];
  }
  return text;
}

// The folder the library writes its log to when it runs in this process:
// the installation's logs folder, or the current folder without one.
std::string libraryLogFolder() {
  quilrun::Platform& platform = quilrun::Platform::current();
  const std::string folder =
      quilrun::PathRules::logFolder(platform.executablePath(), platform.pathSeparator());
  // Uses "." when the derived logs folder does not exist.
  return platform.isDirectory(folder) ? folder : ".";
}

// Parses an int for the option and rejects 0 and negatives with a usage error that names both, for
// example "--threads: '0' is below 1".
int positiveCount(const std::string& option, const std::string& text) {
  const int value = ArgumentParser::parse<int>(text, option);
  if (value < 1) throw HostError(ExitCode::Usage, option + ": '" + text + "' is below 1");
  return value;
}

}  // namespace

RenderCommand::Options RenderCommand::parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Takes the word after an option and advances i past it, so the loop does not read it again as
    // a word. An option in last place fails.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw HostError(ExitCode::Usage, word + " needs a value");
      return arguments[++i];
    };
    if (word == "--threads") {
      options.threads = positiveCount(word, value());
    } else if (word == "--repeat") {
      options.repeat = positiveCount(word, value());
    } else if (word == "--quiet") {
      options.quiet = true;
    } else if (word == "--fallbacks") {
      options.fallbacks = true;
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      throw HostError(ExitCode::Usage, "render: unknown option " + word);
    } else if (options.templatePath.empty()) {
      options.templatePath = word;
    } else {
      options.dataFiles.push_back(word);
    }
  }
  if (options.templatePath.empty() || options.dataFiles.empty()) {
    throw HostError(ExitCode::Usage, "render needs a template and at least one data file");
  }
  if (options.fallbacks && options.threads > 1) {
    // The log does not say which thread's call wrote a line.
    throw HostError(ExitCode::Usage, "render: --fallbacks renders on one thread only");
  }
  return options;
}

int RenderCommand::run(const CommandLine& commandLine) {
  const Options options = parseOptions(commandLine.arguments());
  const ReportTemplate report = ReportTemplate::fromFile(options.templatePath);
  const std::string path = commandLine.libraryPath();
  std::unique_ptr<DynamicLibrary> library;
  try {
    library = std::make_unique<DynamicLibrary>(path);
  } catch (const std::runtime_error& error) {
    throw HostError(ExitCode::Load, std::string("cannot load library: ") + error.what());
  }
  const ReportRenderer renderer(report, *library);
  const int resultSize = commandLine.resultSize();
  std::unique_ptr<LogReasons> reasons;
  // The log reader exists only with --fallbacks. Otherwise every rendering gets a null observer.
  if (options.fallbacks) reasons = std::make_unique<LogReasons>(libraryLogFolder());

  std::string firstText;
  std::vector<ReportRenderer::Call> firstFallbacks;
  // One Tally per thread, indexed by the thread number, so no two threads write the same counters.
  std::vector<Tally> tallies(static_cast<std::size_t>(options.threads));
  auto renderAll = [&](int thread) {
    Tally& tally = tallies[static_cast<std::size_t>(thread)];
    for (int i = 0; i < options.repeat; ++i) {
      // Rendering numbers cover 0 to threads*repeat-1 without overlap. For example, with 2
      // threads, 3 repeats and 2 data files, thread 1 makes numbers 3, 4 and 5 and uses files 1, 0
      // and 1.
      const long long number = static_cast<long long>(thread) * options.repeat + i;
      const std::string& dataFile =
          options.dataFiles[static_cast<std::size_t>(number) % options.dataFiles.size()];
      const auto start = std::chrono::steady_clock::now();
      ReportRenderer::Rendering rendering =
          renderer.render(dataFile, resultSize, number == 0 ? reasons.get() : nullptr);
      tally.seconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++tally.renderings;
      tally.calls += static_cast<long long>(rendering.calls.size());
      tally.errors += rendering.errors;
      tally.fallbacks += rendering.fallbacks;
      if (tally.firstError.empty()) {
        for (const ReportRenderer::Call& call : rendering.calls) {
          if (!call.error.empty()) {
            tally.firstError = call.error;
            break;
          }
        }
      }
      // Number 0 only ever comes from thread 0 at i == 0, which runs on the calling thread. So
      // firstText and firstFallbacks have a single writer and need no lock.
      if (number == 0) {
        firstText = std::move(rendering.text);
        for (ReportRenderer::Call& call : rendering.calls) {
          if (call.fallback) firstFallbacks.push_back(std::move(call));
        }
      }
    }
  };
  const auto wallStart = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    // Threads 1 to N-1 are spawned, and the calling thread then does thread 0's share itself, so N
    // threads render with N-1 spawned.
    for (int thread = 1; thread < options.threads; ++thread) {
      threads.emplace_back(renderAll, thread);
    }
    renderAll(0);
    // The tallies and firstText are read only after every thread has joined.
    for (std::thread& thread : threads) thread.join();
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  library.reset();  // unloads the library, as the report server does at its end

  Tally total;
  for (const Tally& tally : tallies) {
    total.renderings += tally.renderings;
    total.calls += tally.calls;
    total.errors += tally.errors;
    total.fallbacks += tally.fallbacks;
    total.seconds += tally.seconds;
    // The reported error is the first one in the lowest-numbered thread that had any, which is not
    // necessarily the earliest in time.
    if (total.firstError.empty()) total.firstError = tally.firstError;
  }
  // --quiet suppresses only the report text. A short write or a failed flush becomes an exception
  // rather than an exit code.
  if (!options.quiet &&
      (std::fwrite(firstText.data(), 1, firstText.size(), stdout) != firstText.size() ||
       std::fflush(stdout) != 0)) {
    throw std::runtime_error("cannot write the report to stdout");
  }
  if (options.fallbacks) {
    for (const ReportRenderer::Call& call : firstFallbacks) {
      std::fprintf(stderr, "%s\n", describeFallback(options.templatePath, call).c_str());
    }
  }
  // Guards against zero calls, as in a template without fields. renderings is at least 1, because
  // threads and repeat are both at least 1.
  const double perCall = total.calls > 0 ? total.seconds / static_cast<double>(total.calls) : 0;
  const double perRendering = total.seconds / static_cast<double>(total.renderings);
  std::fprintf(stderr,
               "render: %lld rendering%s (%d thread%s x %d), %lld calls, %lld errors, %lld "
               "fallbacks, %s in all, %s per call, %s per rendering\n",
               total.renderings, total.renderings == 1 ? "" : "s", options.threads,
               options.threads == 1 ? "" : "s", options.repeat, total.calls, total.errors,
               total.fallbacks, formatDuration(wallSeconds).c_str(),
               formatDuration(perCall).c_str(), formatDuration(perRendering).c_str());
  // Only errors decide the exit code; fallbacks are reported but still exit with success.
  if (total.errors > 0) {
    std::fprintf(stderr, "render: first error: %s\n", total.firstError.c_str());
    return static_cast<int>(ExitCode::Contract);
  }
  return static_cast<int>(ExitCode::Success);
}

}  // namespace reporthost
