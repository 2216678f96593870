#pragma once
// The scan engine's monitor: what the policy gave it (rules, file baseline resets, the
// baseline GUID, the scan frequency, the scan-completed wish), the store and the result
// document of all its runs.
#include "FIMResult.h"
#include "FileInfo.h"
#include "FileIntegrityDatabase.h"
#include "FimExport.h"
#include "PathDefinition.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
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

  // A baseline record the document holds, held small: of its row only the fields by which
  // FileInfo compares the row with a later one; the SHA-1 among them marks the record sent.
  struct HeldBaseline {
    explicit HeldBaseline(const FileInfo& row);
    // The row as far as FileInfo compares it.
    FileInfo row(const std::wstring& path) const;
    std::vector<char> sha1Hash() const;

    std::string m_digests;  // MD5, SHA-1 and permission digest, one after another
    std::uint32_t m_md5Size;
    std::uint32_t m_sha1Size;
    unsigned int m_attributes;
    boost::posix_time::ptime m_createTime;
    boost::posix_time::ptime m_modifiedTime;
  };
  // By the packed bytes of the row's path (base::toPackedBytes).
  using HeldBaselines = std::map<std::string, HeldBaseline>;


  // Reports the selected files against the baseline; the modified version-tracked ones are
  // appended to the list.
  void compareWithBaseline(StoredFiles& modifiedVersionTracked);
  // A selected file while it waits for its collection, held small.
  struct PendingFile;
  // The selected files as pending ones, each with what the run kept of its collection;
  // selected is left empty.
  static std::vector<PendingFile> takePending(std::set<FileInfo>& selected);
  // Collects the pending files in path order into collected, less those gone by then. A file
  // whose state equals its row goes to unchanged, by its path alone, and the row leaves the map
  // at once, so that the scan never holds an unchanged file's state twice; a file this run
  // collected before and found as its row says is not collected again.
  void collectAgainstBaseline(std::vector<PendingFile>& pending,
                              std::map<std::wstring, boost::shared_ptr<FileInfo>>& stored,
                              std::set<std::wstring>& unchanged, std::set<FileInfo>& collected);
  // Once the event is written, and only then: the baselines reported count as sent, the
  // modified version-tracked files' copies as last sent, and a reset record as delivered.
  void recordSentRecords(const StoredFiles& modifiedVersionTracked);
  // Sends the document; false when it could not be written, which fails the run. Once it is
  // written, the baseline records it held move to delivered.
  bool sendDocument(HeldBaselines& delivered);
  // After a send that failed: nothing of this run counts as sent.
  void logUnsentRecords() const;

  static unsigned long long c_maxFileSize;

  // The records of the rows whose baselines this run reported, or found in the document already.
  std::vector<const HeldBaselines::value_type*> m_baselinesReported;
  // The baseline records the document holds and no event has delivered yet.
  HeldBaselines m_baselinesInDocument;
  // Whether the document holds the baseline-reset record that the store keeps due.
  bool m_resetRecordInDocument;
  bool m_lastRunFailed;
};

}  // namespace FileIntegrity
