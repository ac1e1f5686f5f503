#ifndef QUILRUN_TESTS_SUPPORT_FAKEWEBSERVICECLIENT_H
#define QUILRUN_TESTS_SUPPORT_FAKEWEBSERVICECLIENT_H

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cache/DataFileCache.h"
#include "server/IWebServiceClient.h"

namespace quilrun {

// The web service in memory: answers from maps that a test fills, counts
// what it was asked, and fails every request while failing() is set. A key
// the maps do not hold is answered with the service's definitive "there is
// none". Keys: "logo", "sensitivity HxW", "application GUID", "enum DOMAIN
// VALUE", "file PACKAGE/MODULE/NAME", "barcode VALUE PARAMETERS", "message
// CODE", "text NUMBER", "label CODE", "properties", "formats".
// Thread-safety: all operations may be called from any thread.
class FakeWebServiceClient final : public IWebServiceClient {
 public:
  void answer(const std::string& key, std::string value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = std::move(value);
  }
  void answerLabel(const std::string& code, std::vector<LabelData> variants) {
    std::lock_guard<std::mutex> lock(mutex_);
    labels_[code] = std::move(variants);
  }
  void answerProperties(StringMap properties) {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_ = std::move(properties);
  }
  void answerFormats(std::vector<FormatData> formats) {
    std::lock_guard<std::mutex> lock(mutex_);
    formats_ = std::move(formats);
  }
  // While set, every request fails as an unreachable service does.
  void setFailing(bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = failing;
  }
  // How often key was asked.
  int asks(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = asks_.find(key);
    return found != asks_.end() ? found->second : 0;
  }
  int allAsks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int all = 0;
    for (const auto& [key, count] : asks_) all += count;
    return all;
  }

  Answer getCompanyLogo(DataFileCache&) override { return value("logo"); }
  Answer getSensitivityImage(DataFileCache&, int height, int width) override {
    return value("sensitivity " + std::to_string(height) + "x" + std::to_string(width));
  }
  Answer getApplicationImage(DataFileCache&, const char* guid) override {
    return value("application " + std::string(guid));
  }
  Answer getEnumImage(DataFileCache&, const char* domain, int number) override {
    return value("enum " + std::string(domain) + " " + std::to_string(number));
  }
  Answer getAdditionalFile(DataFileCache&, const char* package, const char* module,
                           const char* name) override {
    return value("file " + std::string(package) + "/" + module + "/" + name);
  }
  Answer getBarcodeImage(DataFileCache&, const char* code, const char* parameters) override {
    return value("barcode " + std::string(code) + " " + parameters);
  }
  Answer getMessage(DataFileCache&, const char* code) override {
    return value("message " + std::string(code));
  }
  Answer getText(DataFileCache&, long long number) override {
    return value("text " + std::to_string(number));
  }
  std::optional<std::vector<LabelData>> getLabel(DataFileCache&, const char* code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++asks_["label " + std::string(code)];
    if (failing_) return std::nullopt;
    auto found = labels_.find(code);
    return found != labels_.end() ? found->second : std::vector<LabelData>();
  }
  std::optional<StringMap> getProperties(DataFileCache&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++asks_["properties"];
    if (failing_) return std::nullopt;
    return properties_;
  }
  bool getCurrencyFormats(DataFileCache& cache) override {
    std::vector<FormatData> formats;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++asks_["formats"];
      if (failing_) return false;
      formats = formats_;
    }
    cache.setCurrencyFormats(std::move(formats));
    return true;
  }

 private:
  Answer value(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++asks_[key];
    if (failing_) return Answer::failed();
    auto found = values_.find(key);
    return found != values_.end() ? Answer::found(found->second) : Answer::missing();
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<LabelData>> labels_;
  StringMap properties_;
  std::vector<FormatData> formats_;
  bool failing_ = false;
  std::map<std::string, int> asks_;
};

}  // namespace quilrun

#endif
