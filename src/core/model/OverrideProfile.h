#pragma once
// A settings store with some values set for this run only: they are read in
// place of the stored ones, and what the program writes to them stays in
// memory, so the store keeps what it held. Everything else goes through to
// the store. A value kept for the run without a value of its own reads the
// stored one until the program writes it.

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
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
  // From now on what the program writes to this value stays in memory;
  // until then the stored value is read.
  void KeepForRun(const std::string& section, const std::string& name) {
    std::lock_guard lock(mutex_);
    overrides_.try_emplace({section, name}, std::nullopt);
  }
  bool Overridden(const std::string& section, const std::string& name) const {
    std::lock_guard lock(mutex_);
    return overrides_.count({section, name}) != 0;
  }
  // The user chose the values of this section himself (the port dialog's
  // OK): what the run holds for them goes to the store, and from now on
  // they are stored values like any other.
  void Commit(const std::string& section) {
    std::vector<std::pair<std::string, std::string>> values;
    {
      std::lock_guard lock(mutex_);
      for (auto it = overrides_.begin(); it != overrides_.end();) {
        if (it->first.first != section) {
          ++it;
          continue;
        }
        if (it->second) values.emplace_back(it->first.second, *it->second);
        it = overrides_.erase(it);
      }
    }
    for (const auto& [name, value] : values) store_.WriteString(section, name, value);
  }

  int GetInt(const std::string& section, const std::string& name, int defaultValue) override {
    if (auto value = Held(section, name)) {
      try {
        return std::stoi(*value);
      } catch (...) {
        return defaultValue;
      }
    }
    return store_.GetInt(section, name, defaultValue);
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    if (!Replace(section, name, std::to_string(value))) store_.WriteInt(section, name, value);
  }
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& defaultValue) override {
    if (auto value = Held(section, name)) return *value;
    return store_.GetString(section, name, defaultValue);
  }
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
    if (!Replace(section, name, value)) store_.WriteString(section, name, value);
  }
  std::vector<std::string> ValueNames(const std::string& section) override {
    std::vector<std::string> names = store_.ValueNames(section);
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : overrides_)
      if (key.first == section && value && std::find(names.begin(), names.end(), key.second) == names.end())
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
  // The run's own value, if it has one.
  std::optional<std::string> Held(const std::string& section, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = overrides_.find({section, name});
    if (found == overrides_.end()) return std::nullopt;
    return found->second;
  }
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
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> overrides_;
};

}  // namespace qor32
