/*
 * Builds a throwaway report installation in a fresh temporary folder and renders templates with
 * it. The constructor makes the folder tree, copies the host program and library into its bin
 * folder and writes a configuration whose DataShare is the tree's share folder; if any step fails,
 * it removes the partial tree and rethrows. Data files go into share/Talmxmlfiles, either built as
 * XML or written as raw text. render then runs the copied host program on them as a child process
 * and returns its exit code. The destructor removes the whole tree unless keep() was called first.
 */
#include "ScratchInstallation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <sstream>
#include <system_error>

#include "ChildProcess.h"
#include "HostError.h"

namespace reporthost {

namespace fs = std::filesystem;

namespace {

// A new folder "quilrun-preview.XXXXXX" in the system's temporary folder.
fs::path makeTemporaryFolder() {
  std::error_code error;
  // The error_code form reports failure instead of throwing, so the failure becomes a HostError
  // with the Failure exit code.
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) {
    throw HostError(ExitCode::Failure, "no temporary folder: " + error.message());
  }
  std::random_device seed;
  std::mt19937 random(seed());
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // create_directory returns false with no error when the name is already taken, so only a
  // collision leads to another try; a real error stops at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "quilrun-preview.";
    // sizeof letters - 1 leaves out the terminating null, so each of the six characters is one of
    // 36.
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    const fs::path folder = temporary / name;
    if (fs::create_directory(folder, error)) return folder;
    if (error) {
      throw HostError(ExitCode::Failure,
                      "cannot make a folder in " + temporary.string() + ": " + error.message());
    }
  }
  // Reached only after 100 names in a row were already taken.
  throw HostError(ExitCode::Failure, "cannot make a new folder in " + temporary.string());
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  // Binary mode writes "\n" unchanged, and the explicit flush turns a late write failure into a
  // HostError.
  if (!(file << text) || !file.flush()) {
    throw HostError(ExitCode::Failure, "cannot write " + path.string());
  }
}

std::string copyInto(const fs::path& folder, const std::string& file) {
  // Only the file name is kept, so "/a/b/host" becomes "<folder>/host".
  const fs::path target = folder / fs::path(file).filename();
  std::error_code error;
  fs::copy_file(file, target, fs::copy_options::overwrite_existing, error);
  if (error) {
    throw HostError(ExitCode::Failure,
                    "cannot copy " + file + " to " + folder.string() + ": " + error.message());
  }
  return target.string();
}

}  // namespace

ScratchInstallation::ScratchInstallation(const std::string& hostProgram,
                                         const std::string& library) {
  // The folder is made outside the try block, so if making it fails there is nothing to remove.
  const fs::path root = makeTemporaryFolder();
  root_ = root.string();
  try {
    const fs::path bin = root / "platform" / "bin";
    const fs::path share = root / "share";
    // create_directories also makes the intermediate platform folder and does not report an
    // existing folder as an error.
    for (const fs::path& folder : {bin, root / "platform" / "configuration",
                                   root / "platform" / "logs", share / "Talmxmlfiles"}) {
      std::error_code error;
      fs::create_directories(folder, error);
      if (error) {
        throw HostError(ExitCode::Failure,
                        "cannot make " + folder.string() + ": " + error.message());
      }
    }
    // Copies, not links: the library finds its installation from the path
    // of the running executable, which the system gives with links resolved.
    hostProgram_ = copyInto(bin, hostProgram);
    library_ = copyInto(bin, library);
    // DataShare is the absolute path of the share folder, which is the folder writeDataFileText
    // writes into.
    writeFile(root / "platform" / "configuration" / "corvane_talm_Quilrun.config",
              "# A preview's installation: every call is logged, with the reason for each\n"
              "# fallback and each miss remembered from an earlier answer.\n"
              "LogLevel = 4\n"
              "DataShare = " +
                  share.string() + "\n");
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the partial tree is removed here.
    // Removal errors are ignored so that the original exception is the one rethrown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    throw;
  }
}

ScratchInstallation::~ScratchInstallation() {
  if (kept_) return;
  std::error_code ignored;
  // Errors are ignored because a destructor must not throw.
  fs::remove_all(root_, ignored);
}

void ScratchInstallation::writeDataFile(const std::string& name, const std::string& sessionId,
                                        const std::string& url) const {
  pugi::xml_document document;
  // Produces one line such as
  // <session><jsessionId>…</jsessionId><webserviceURL>…</webserviceURL></session>, with pugixml
  // escaping the text and no XML declaration.
  pugi::xml_node session = document.append_child("session");
  session.append_child("jsessionId").text().set(sessionId.c_str());
  session.append_child("webserviceURL").text().set(url.c_str());
  std::ostringstream text;
  document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
  writeDataFileText(name, text.str() + "\n");
}

void ScratchInstallation::writeDataFileText(const std::string& name,
                                            const std::string& text) const {
  // The name gets the suffix "-i", so "order" is written to <root>/share/Talmxmlfiles/order-i.
  writeFile(fs::path(root_) / "share" / "Talmxmlfiles" / (name + "-i"), text);
}

int ScratchInstallation::render(const std::string& templatePath, const std::string& name,
                                int resultSize) const {
  // The child writes to the same stdout: what is buffered here goes first.
  std::fflush(stdout);
  // Passes the copied library with --lib, so the child loads the copy inside this tree and not the
  // original.
  ChildProcess host(hostProgram_,
                    {"--lib", library_, "--size", std::to_string(resultSize), "render",
                     templatePath, name, "--fallbacks"},
                    false);
  // Blocks until the child exits.
  return host.wait();
}

}  // namespace reporthost
