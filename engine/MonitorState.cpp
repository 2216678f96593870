// Completing and storing sets of file states for the other members of the monitor.
#include "FileIntegrityMonitor.h"

#include "agent/CLog.h"

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

void FileIntegrityMonitor::initializeFiles(std::set<FileInfo>& files, bool) {
  // Each state moves to the collected set as it is collected, so that no file is held twice;
  // a collection that raises puts every state back, leaving the caller every path. A file gone
  // since it was selected is dropped: not found, as if it had not been selected.
  std::set<FileInfo> collected;
  while (!files.empty()) {
    auto node = files.extract(files.begin());
    try {
      if (!node.value().initialized()) node.value().initialize();
    } catch (...) {
      files.insert(std::move(node));
      files.merge(collected);
      throw;
    }
    if (node.value().found()) collected.insert(collected.end(), std::move(node));
  }
  files.swap(collected);
}

void FileIntegrityMonitor::addFilesToDatabase(std::set<FileInfo>& files) {
  CLog& log = *CLog::Instance(Logger::LOGCAT_FIM);
  m_database->beginTransaction();
  for (const FileInfo& file : files) {
    if (!file.initialized()) log << L"File should have been initialized by now!" << CLog::LOGTYPE_ERROR;
    m_database->addFile(boost::shared_ptr<FileInfo>(new FileInfo(file)));
    log << file.getFullPathToFile() << CLog::LOGTYPE_DEBUG;
  }
  m_database->commitTransaction();
}

}  // namespace FileIntegrity
