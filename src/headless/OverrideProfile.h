#pragma once
// A settings store with some values set for this run only: they are read in
// place of the stored ones, and what the program writes to them stays in
// memory, so the store keeps what it held. Everything else goes through to
// the store.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/IProfile.h"

namespace qor32 {

class COverrideProfile : public IProfile {
 public:
  explicit COverrideProfile(IProfile& store) : store_(store) {}

  void Override(const std::string& section, const std::string& name, std::string value) {
    std::lock_guard lock(mutex_);
    overrides_[{section, name}] = std::move(value);
  }
  void Override(const std::string& section, const std::string& name, int value) {
    Override(section, name, std::to_string(value));
  }
  bool Overridden(const std::string& section, const std::string& name) const {
    std::lock_guard lock(mutex_);
    return overrides_.count({section, name}) != 0;
  }

  int GetInt(const std::string& section, const std::string& name, int defaultValue) override {
    {
      std::lock_guard lock(mutex_);
      if (auto found = overrides_.find({section, name}); found != overrides_.end()) {
        try {
          return std::stoi(found->second);
        } catch (...) {
          return defaultValue;
        }
      }
    }
    return store_.GetInt(section, name, defaultValue);
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    if (!Replace(section, name, std::to_string(value))) store_.WriteInt(section, name, value);
  }
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& defaultValue) override {
    {
      std::lock_guard lock(mutex_);
      if (auto found = overrides_.find({section, name}); found != overrides_.end()) return found->second;
    }
    return store_.GetString(section, name, defaultValue);
  }
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
    if (!Replace(section, name, value)) store_.WriteString(section, name, value);
  }
  std::vector<std::string> ValueNames(const std::string& section) override {
    std::vector<std::string> names = store_.ValueNames(section);
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : overrides_)
      if (key.first == section && std::find(names.begin(), names.end(), key.second) == names.end())
        names.push_back(key.second);
    return names;
  }
  void DeleteValue(const std::string& section, const std::string& name) override {
    {
      std::lock_guard lock(mutex_);
      if (overrides_.erase({section, name}) != 0) return;
    }
    store_.DeleteValue(section, name);
  }
  void Flush() override { store_.Flush(); }

 private:
  // Writes an overridden value in memory; false when it is not overridden.
  bool Replace(const std::string& section, const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    auto found = overrides_.find({section, name});
    if (found == overrides_.end()) return false;
    found->second = value;
    return true;
  }

  IProfile& store_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> overrides_;
};

}  // namespace qor32
