// Completing and storing sets of file states for the other members of the monitor.
#include "FileIntegrityMonitor.h"

#include "agent/CLog.h"

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

void FileIntegrityMonitor::initializeFiles(std::set<FileInfo>& files, bool) {
  // Built aside and swapped in, so that a collection that raises leaves the caller's set whole.
  std::set<FileInfo> collected;
  for (FileInfo file : files) {
    if (!file.initialized()) file.initialize();
    collected.insert(collected.end(), file);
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
