#pragma once
// Whole runs of a monitor: an install directory for fim.db, a tree on drive Q:, an outbox
// whose events are decoded after each run, a settable local clock, and the store's rows
// read through a connection of its own.
#include "FileCollectionSupport.h"
#include "FileIntegrityMonitor.h"
#include "MonitorSupport.h"
#include "ResultSupport.h"
#include "StoreSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fimtest {

inline FileIntegrity::PathDefinition recursiveRule(
    const std::wstring& directory,
    FileIntegrity::PathDefinition::FimCollectionMode mode = FileIntegrity::PathDefinition::COLLECTION_HASHED,
    const std::wstring& filename = L"*") {
  FileIntegrity::PathDefinition definition = rule(directory, filename);
  definition.m_recurse = true;
  definition.setCollectionMode(mode);
  return definition;
}

struct Policy {
  std::vector<FileIntegrity::PathDefinition> includes;
  std::vector<FileIntegrity::PathDefinition> excludes;
};

// Upper-case hexadecimal SHA-1 of the bytes, as SQLite's hex() writes a digest.
inline std::string sha1Hex(const std::string& bytes) {
  std::string hex;
  CryptoPP::SHA1 sha1;
  CryptoPP::StringSource source(
      bytes, true, new CryptoPP::HashFilter(sha1, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
  return hex;
}

class MonitorRunTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kGuid = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

  MonitorRunTest() {
    setLocalTime(boost::posix_time::ptime(boost::gregorian::date(2024, 3, 5), boost::posix_time::hours(10)));
  }

  // The local clock reads this time, UTC one hour behind it.
  void setLocalTime(const boost::posix_time::ptime& local) {
    m_clock.reset();
    m_clock.emplace(local - boost::posix_time::hours(1), local);
    m_localTime = local;
  }
  // A day later, so that a daily scan is due.
  void nextDay() { setLocalTime(m_localTime + boost::gregorian::days(1)); }

  // A fresh monitor, as a new enforcer makes it, holding the policy's rules and GUID.
  FileIntegrity::FileIntegrityMonitor& startMonitor(const Policy& policy, const std::wstring& guid = kGuid) {
    m_monitor.reset();
    m_monitor.reset(new FileIntegrity::FileIntegrityMonitor());
    for (const auto& include : policy.includes) m_monitor->addInclude(include);
    for (const auto& exclude : policy.excludes) m_monitor->addExclude(exclude);
    m_monitor->setBaselineGuid(guid);
    m_recordsSeen = 0;
    return *m_monitor;
  }

  // Runs the monitor. The result: the records that this run added to the document, each
  // described as its element name and path, or nothing when no event was sent.
  std::vector<std::wstring> run(bool force = false) {
    const size_t eventsBefore = events().size();
    m_log.clear();
    m_monitor->run(force);
    return newRecords(eventsBefore);
  }

  // The records of the newest event beyond those that the monitor's earlier events carried.
  std::vector<std::wstring> newRecords(size_t eventsBefore) {
    m_newRecords.clear();
    const std::vector<std::string> names = events();
    if (names.size() == eventsBefore) return {};
    EXPECT_EQ(names.size(), eventsBefore + 1) << "one event per run";
    const OutboxEvent event = readEvent(m_outbox.path() + "/" + names.back());
    m_document = std::make_unique<ParsedDocument>(decodePayload(event.strings.at(0)));
    const std::vector<xercesc::DOMElement*> all = childElements(m_document->root());
    EXPECT_GE(all.size(), m_recordsSeen) << "the document lost records";
    std::vector<std::wstring> described;
    for (size_t i = std::min(m_recordsSeen, all.size()); i < all.size(); ++i) {
      m_newRecords.push_back(all[i]);
      described.push_back(describe(all[i]));
    }
    m_recordsSeen = all.size();
    return described;
  }

  static std::wstring describe(const xercesc::DOMElement* record) {
    const std::vector<xercesc::DOMElement*> children = childElements(record);
    if (nameOf(record) != L"modifiedFile") return nameOf(record) + L" " + textOf(children.at(0));
    std::wstring text = L"modifiedFile";
    for (const auto* state : children) text += L" " + nameOf(state) + L" " + textOf(childElements(state).at(0));
    return text;
  }

  // One field of a record ("text", "SHA1", ...); nullopt when the record has no such child.
  static std::optional<std::wstring> field(const xercesc::DOMElement* record, const std::wstring& name) {
    for (const auto& entry : fieldsOf(record)) {
      if (entry.first == name) return entry.second;
    }
    return std::nullopt;
  }

  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const std::string& name : eventFiles(m_outbox.path())) {
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".event") == 0) names.push_back(name);
    }
    return names;
  }

  // The outbox becomes a plain file, so that no event can be written, and back.
  void blockOutbox() {
    std::filesystem::rename(m_outbox.path(), m_aside.path() + "/outbox");
    writeFile(m_outbox.path(), "not a directory");
  }
  void unblockOutbox() {
    std::filesystem::remove(m_outbox.path());
    std::filesystem::rename(m_aside.path() + "/outbox", m_outbox.path());
  }

  std::string databaseFile() const { return m_install.databaseFile(); }
  std::vector<std::string> query(const std::string& sql) const { return RawConnection(databaseFile()).column(sql); }
  // Every Baseline row, every column, in path order.
  std::vector<std::string> baselineRows() const {
    return query(
        "SELECT FullPath || '|' || hex(MD5) || '|' || hex(SHA1) || '|' || ifnull(Owner, '') || '|' || "
        "ifnull(FileGroup, '') || '|' || hex(CreatedTime) || '|' || hex(ModifiedTime) || '|' || Size || '|' || "
        "Attributes || '|' || VersionTracked || '|' || hex(PermissionsHash) || '|' || hex(LastSentCopyHash) || "
        "'|' || BaselineSent FROM Baseline ORDER BY FullPath");
  }
  std::vector<std::string> paths() const { return query("SELECT FullPath FROM Baseline ORDER BY FullPath"); }
  std::string lastCheckTime() const { return value("SELECT Value FROM Settings WHERE Setting='LastCheckTime'"); }
  std::string value(const std::string& sql) const { return RawConnection(databaseFile()).value(sql); }

  bool logged(const std::wstring& text) const {
    const std::vector<std::wstring> texts = m_log.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The lines of one type, without the debug lines' noise.
  std::vector<std::wstring> lines(AgentCommon::CLog::logtype type) const { return m_log.texts(type); }

  InstallDirectory m_install;
  MappedDirectory m_tree;
  ScopedOutbox m_outbox;
  TempDir m_aside;  // where a blocked outbox's directory waits
  ScopedSleepRecorder m_sleep;
  std::optional<ScopedClock> m_clock;
  boost::posix_time::ptime m_localTime;
  ScopedLogCapture m_log;
  std::unique_ptr<FileIntegrity::FileIntegrityMonitor> m_monitor;
  std::unique_ptr<ParsedDocument> m_document;
  std::vector<xercesc::DOMElement*> m_newRecords;
  size_t m_recordsSeen = 0;
};

}  // namespace fimtest
