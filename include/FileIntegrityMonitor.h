#pragma once
// The scan engine's monitor: what the policy gave it (rules, file baseline resets, the
// baseline GUID, the scan frequency, the scan-completed wish), the store and the result
// document of all its runs.
#include "FIMResult.h"
#include "FileInfo.h"
#include "FileIntegrityDatabase.h"
#include "FimExport.h"
#include "PathDefinition.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace OVAL {
namespace OVALEnum {
enum OperationType : int;
}
}  // namespace OVAL

namespace FileIntegrity {

enum FrequencyUnit : int {
  FREQUENCY_HOURS = 0,
  FREQUENCY_DAYS = 1,
  FREQUENCY_WEEKS = 2,
  FREQUENCY_MONTHS = 3
};

struct Frequency {
  FrequencyUnit m_unit;
  int m_value;
};

class FIM_EXPORT FileIntegrityMonitor {
 public:
  FileIntegrityMonitor();
  FileIntegrityMonitor(const std::vector<PathDefinition>& includes,
                       const std::vector<PathDefinition>& excludes);
  ~FileIntegrityMonitor();

  // One whole cycle: resets, rule upkeep, and a scan when forced or due.
  void run(bool force);
  // Whether the last run failed to do its work: its store could not be opened, or its event
  // could not be written.
  bool lastRunFailed() const;

  void addInclude(const PathDefinition& include);
  void addExclude(const PathDefinition& exclude);
  void addFileReset(const FileInfo& reset);
  void setBaselineGuid(const std::wstring& guid);
  void setFrequency(const Frequency& frequency);
  void setSendScanCompleteEvent(bool send);

  void handleBaselineResets();
  void handleUpdatesToIncludesAndExcludes();

  // The process-wide size limit, in bytes, for the text copies of version-tracked files.
  static unsigned long long maxFileSize();
  // Unchecked: 0 is accepted and leaves room only for empty files.
  static void maxFileSize(unsigned long long value);

 protected:
  static const OVAL::OVALEnum::OperationType PATTERNMATCHOP;

  // Collects every state of the set that is not collected yet, and drops those whose file was
  // gone by then; the flag is never read.
  void initializeFiles(std::set<FileInfo>& files, bool);
  void addFilesToDatabase(std::set<FileInfo>& files);

  bool shouldRunCheck();
  int frequencyInSeconds();

  bool systemBaselineReset();
  void fileBaselineReset();
  void acknowledgeFileResets();
  void sendScanCompletedEvent();
  void sendBaselineResetEvent();

  void ensureModesAreCorrect();
  PathDefinition::FimCollectionMode getMaxMode(const FileInfo& file);
  void reportFileBaselinesForVersionTrackedFiles();
  void createBaselineForNewIncludes(const std::vector<PathDefinition>& newIncludes,
                                    const std::vector<PathDefinition>& existingIncludes);
  void createBaselineForPreviouslyExcludedFiles(const std::vector<PathDefinition>& removedExcludes);
  void removeBaselineForFilesNoLongerIncluded();

  void getMonitoredFiles(std::set<FileInfo>& files, const std::vector<PathDefinition>& includes);
  void getMonitoredFiles(std::set<FileInfo>& files);
  void getMatchingFiles(std::vector<std::wstring>& files, const PathDefinition& include);
  void getMatchingFilesWithoutExclusion(std::vector<std::wstring>& files,
                                        const PathDefinition& rule);
  void getAllMatchingFiles(std::vector<std::wstring>& files, const PathDefinition& rule);
  void getMatchingFileswithRegex(std::vector<std::wstring>& files, const PathDefinition& start,
                                 std::wstring pathGlob);
  void getExcludes(const std::vector<PathDefinition>& rules, const std::set<FileInfo>& files,
                   std::set<FileInfo>& out);
  bool isMatch(std::wstring directory, const std::vector<PathDefinition>& rules);
  bool isMatch(const FileInfo& file, const std::vector<PathDefinition>& rules);

  std::vector<PathDefinition> m_includes;
  std::vector<PathDefinition> m_excludes;
  std::vector<FileInfo> m_fileResets;
  std::wstring m_baselineGuid;
  Frequency m_frequency;
  FIMResult m_result;
  bool m_systemBaselineWasReset;
  boost::shared_ptr<FileIntegrityDatabase> m_database;
  bool m_sendScanCompleteEvent;

 private:
  // The walks of getAllMatchingFiles and getMatchingFileswithRegex, from a directory text
  // that is a name: found by the finder, or a rule's path expanded once.
  void walkLevels(std::vector<std::wstring>& files, const PathDefinition& rule, const std::wstring& directory);
  void walkPattern(std::vector<std::wstring>& files, const PathDefinition& rule, const std::wstring& directory,
                   const std::wstring& pathGlob);

  using StoredFiles = std::vector<boost::shared_ptr<FileInfo>>;

  // Reports the selected files against the baseline; the modified version-tracked ones are
  // appended to the list.
  void compareWithBaseline(StoredFiles& modifiedVersionTracked);
  // A selected file while it waits for its collection, held small.
  struct PendingFile;
  // The selected files as pending ones, each with the digest that the run kept of it; selected
  // is left empty.
  static std::vector<PendingFile> takePending(std::set<FileInfo>& selected);
  // Collects the pending files in path order, as initializeFiles does, into collected. A file
  // whose state equals its row goes to unchanged, by its path alone, and the row leaves the map
  // at once, so that the scan never holds an unchanged file's state twice; a file this run
  // collected before and found as its row says is not collected again.
  void collectAgainstBaseline(std::vector<PendingFile>& pending,
                              std::map<std::wstring, boost::shared_ptr<FileInfo>>& stored,
                              std::set<std::wstring>& unchanged, std::set<FileInfo>& collected);
  // Once the event is written, and only then: the baselines reported count as sent, the
  // modified version-tracked files' copies as last sent, and a reset record as delivered.
  void recordSentRecords(const StoredFiles& modifiedVersionTracked);
  // Sends the document; false when it could not be written, which fails the run.
  bool sendDocument();
  // After a send that failed: nothing of this run counts as sent.
  void logUnsentRecords() const;

  static unsigned long long c_maxFileSize;

  // The rows whose baseline records this run reported, or found in the document already.
  StoredFiles m_baselinesReported;
  // Rows ordered, and found, by their paths, each path held once.
  struct RowsByPath {
    using is_transparent = void;
    bool operator()(const boost::shared_ptr<FileInfo>& left, const boost::shared_ptr<FileInfo>& right) const;
    bool operator()(const boost::shared_ptr<FileInfo>& left, const FileInfo& right) const;
    bool operator()(const FileInfo& left, const boost::shared_ptr<FileInfo>& right) const;
  };
  // The rows whose baseline records the document holds and no event has delivered yet.
  std::set<boost::shared_ptr<FileInfo>, RowsByPath> m_baselinesInDocument;
  // Whether the document holds the baseline-reset record that the store keeps due.
  bool m_resetRecordInDocument;
  bool m_lastRunFailed;
};

}  // namespace FileIntegrity
