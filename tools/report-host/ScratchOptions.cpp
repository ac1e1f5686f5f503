/*
 * Matches one command-line word against --keep, --lib and --size and stores the setting. Only
 * --lib and --size call value() to read the word that follows.
 */
#include "ScratchOptions.h"

#include "ArgumentParser.h"

namespace reporthost {

bool ScratchOptions::take(const std::string& word,
                          const std::function<const std::string&()>& value) {
  if (word == "--keep") {
    keep = true;
  } else if (word == "--lib") {
    libraryPath = value();
  } else if (word == "--size") {
    resultSize = ArgumentParser::parseSize(value(), "--size");
  } else {
    return false;
  }
  return true;
}

}  // namespace reporthost
