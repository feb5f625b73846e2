#pragma once
// The settings store: values by section and name, as the program has always
// kept them. Doubles are stored as formatted text by their callers.

#include <optional>
#include <string>
#include <vector>

namespace qor32 {

class IProfile {
 public:
  virtual ~IProfile() = default;

  virtual int GetInt(const std::string& section, const std::string& name, int defaultValue) = 0;
  virtual void WriteInt(const std::string& section, const std::string& name, int value) = 0;
  virtual std::string GetString(const std::string& section, const std::string& name,
                                const std::string& defaultValue) = 0;
  virtual void WriteString(const std::string& section, const std::string& name,
                           const std::string& value) = 0;
  // Names of the values stored in a section, in the store's order.
  virtual std::vector<std::string> ValueNames(const std::string& section) = 0;
  virtual void DeleteValue(const std::string& section, const std::string& name) = 0;
  // Makes the writes so far durable.
  virtual void Flush() {}
};

// A store that keeps nothing and answers every read with its default.
class CDefaultsProfile : public IProfile {
 public:
  int GetInt(const std::string&, const std::string&, int defaultValue) override { return defaultValue; }
  void WriteInt(const std::string&, const std::string&, int) override {}
  std::string GetString(const std::string&, const std::string&, const std::string& defaultValue) override {
    return defaultValue;
  }
  void WriteString(const std::string&, const std::string&, const std::string&) override {}
  std::vector<std::string> ValueNames(const std::string&) override { return {}; }
  void DeleteValue(const std::string&, const std::string&) override {}
};

}  // namespace qor32
