#pragma once
// The settings store in a map: for tests and for tools that run the engine
// without the user's settings.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/IProfile.h"

namespace qor32 {

class CMemoryProfile : public IProfile {
 public:
  int GetInt(const std::string& section, const std::string& name, int defaultValue) override {
    std::lock_guard lock(mutex_);
    auto found = values_.find({section, name});
    if (found == values_.end()) return defaultValue;
    try {
      return std::stoi(found->second);
    } catch (...) {
      return defaultValue;
    }
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    WriteString(section, name, std::to_string(value));
  }
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& defaultValue) override {
    std::lock_guard lock(mutex_);
    auto found = values_.find({section, name});
    return found == values_.end() ? defaultValue : found->second;
  }
  void WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override {
    std::lock_guard lock(mutex_);
    values_[{section, name}] = value;
  }
  std::vector<std::string> ValueNames(const std::string& section) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [key, value] : values_)
      if (key.first == section) names.push_back(key.second);
    return names;
  }
  void DeleteValue(const std::string& section, const std::string& name) override {
    std::lock_guard lock(mutex_);
    values_.erase({section, name});
  }
  bool Has(const std::string& section, const std::string& name) const {
    std::lock_guard lock(mutex_);
    return values_.count({section, name}) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace qor32
