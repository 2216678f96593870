#pragma once
// Fixtures for the policy store: a policy directory that holds the files a test writes.
#include "TestSupport.h"

#include <fstream>
#include <string>

namespace fimtest {

// Policy files are read from a fresh directory while it lives.
class ScopedPolicyDirectory {
 public:
  ScopedPolicyDirectory() { m_environment.setPolicyDirectory(m_dir.path()); }
  ScopedPolicyDirectory(const ScopedPolicyDirectory&) = delete;
  ScopedPolicyDirectory& operator=(const ScopedPolicyDirectory&) = delete;

  const std::string& path() const { return m_dir.path(); }
  // Writes <name>.xml and returns its host path.
  std::string write(const std::string& text, const std::string& name = "fim") const {
    const std::string file = m_dir.path() + "/" + name + ".xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
  }

 private:
  TempDir m_dir;
  TestEnvironment m_environment;
};

// A policy database of the given policy objects.
inline std::string policyDatabase(const std::string& objects) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policyDatabase>\n" + objects + "</policyDatabase>\n";
}

// A "TALLISMETA" policy object of the given setting objects.
inline std::string policyObject(const std::string& name, const std::string& settingObjects) {
  return "<policyObject scope=\"TALLISMETA\" name=\"" + name + "\">\n" + settingObjects + "</policyObject>\n";
}

inline std::string settingObject(const std::string& key, const std::string& kind, const std::string& settings) {
  return "<settingObject key=\"" + key + "\" kind=\"" + kind + "\">\n" + settings + "</settingObject>\n";
}

inline std::string setting(const std::string& section, const std::string& name, const std::string& value) {
  return "<setting section=\"" + section + "\" name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

}  // namespace fimtest
