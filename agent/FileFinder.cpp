#include "agent/FileFinder.h"

#include "agent/DirectoryWalk.h"
#include "base/HostEnvironment.h"
#include "base/HostText.h"

#include <boost/lexical_cast.hpp>

#include <stdexcept>

namespace OVAL {
namespace {

void observe(const std::string& operation, const std::wstring& path) {
  base::environment().fileFinderRequest(operation, path);
}

[[noreturn]] void refuse(const std::wstring& what) {
  throw std::invalid_argument("file finder: " + base::toHostBytes(what));
}

// The entity's value, and whether it is a pattern rather than a value to equal.
void readEntity(const boost::shared_ptr<EntityObject>& entity, const std::wstring& name, std::wstring& value,
                bool& isPattern) {
  if (!entity) refuse(L"no \"" + name + L"\" entity");
  if (entity->getName() != name) refuse(L"entity \"" + entity->getName() + L"\" where \"" + name + L"\" belongs");
  const OVALEnum::OperationType operation = entity->getOperation();
  if (operation != OVALEnum::OPERATION_EQUALS && operation != OVALEnum::OPERATION_PATTERN_MATCH) {
    refuse(L"operation " + std::to_wstring(operation) + L" of entity \"" + name + L"\" is not supported");
  }
  if (entity->getDatatype() != 6) {
    refuse(L"data type " + std::to_wstring(entity->getDatatype()) + L" of entity \"" + name + L"\" is not supported");
  }
  if (entity->getEntityCheck() != 0) {
    refuse(L"check " + std::to_wstring(entity->getEntityCheck()) + L" of entity \"" + name + L"\" is not supported");
  }
  if (entity->isNil()) refuse(L"entity \"" + name + L"\" is nil");
  value = entity->getValue();
  isPattern = operation == OVALEnum::OPERATION_PATTERN_MATCH;
}

void unknownValue(const Behavior& behavior) {
  refuse(L"behaviour \"" + behavior.getName() + L"\" cannot be \"" + behavior.getValue() + L"\"");
}

int depth(const Behavior& behavior) {
  try {
    const int value = boost::lexical_cast<int>(behavior.getValue());
    if (value >= -1) return value;
  } catch (const boost::bad_lexical_cast&) {
  }
  unknownValue(behavior);
  return -1;
}

void readBehaviors(const BehaviorMap& behaviors, FinderRequest& request) {
  for (const auto& named : behaviors) {
    if (!named.second) refuse(L"behaviour \"" + named.first + L"\" is empty");
    const Behavior& behavior = *named.second;
    const std::wstring& name = behavior.getName();
    const std::wstring& value = behavior.getValue();
    if (name == L"recurse_direction") {
      if (value != L"none" && value != L"down") unknownValue(behavior);
      request.recurseDown = value == L"down";
    } else if (name == L"max_depth") {
      request.maxDepth = depth(behavior);
    } else if (name == L"recurse") {
      if (value != L"directories" && value != L"both") unknownValue(behavior);
      request.followDirectoryLinks = value == L"both";
    } else if (name == L"fileSymlinks") {
      if (value != L"true" && value != L"false") unknownValue(behavior);
      request.listFileLinks = value == L"true";
    } else {
      refuse(L"unknown behaviour \"" + name + L"\"");
    }
  }
}

thread_local UnlistedDirectories* t_unlistedDirectories = nullptr;

}  // namespace

UnlistedDirectories::UnlistedDirectories() : m_outer(t_unlistedDirectories) { t_unlistedDirectories = this; }

UnlistedDirectories::~UnlistedDirectories() { t_unlistedDirectories = m_outer; }

UnlistedDirectories* UnlistedDirectories::current() { return t_unlistedDirectories; }

void UnlistedDirectories::add(const std::wstring& directory, const std::string& reason) {
  m_directories.emplace(directory, reason);
}

const std::map<std::wstring, std::string>& UnlistedDirectories::directories() const { return m_directories; }

FileFinder::FileFinder() = default;

FileFinder::~FileFinder() = default;

std::vector<std::wstring> FileFinder::getFiles(boost::shared_ptr<EntityObject> path,
                                               boost::shared_ptr<EntityObject> filename,
                                               const BehaviorMap& behaviors) {
  observe("getFiles", path ? path->getValue() : std::wstring());
  FinderRequest request;
  readEntity(path, L"path", request.path, request.pathIsPattern);
  readEntity(filename, L"filename", request.filename, request.filenameIsPattern);
  request.listFiles = true;
  readBehaviors(behaviors, request);
  return DirectoryWalk(request).run();
}

std::vector<std::wstring> FileFinder::getPaths(boost::shared_ptr<EntityObject> path, const BehaviorMap& behaviors) {
  observe("getPaths", path ? path->getValue() : std::wstring());
  FinderRequest request;
  readEntity(path, L"path", request.path, request.pathIsPattern);
  readBehaviors(behaviors, request);
  return DirectoryWalk(request).run();
}

std::vector<AgentCommon::path> FileFinder::getRoots() {
  observe("getRoots", std::wstring());
  std::vector<AgentCommon::path> roots;
  for (const auto& drive : base::environment().drives()) roots.emplace_back(std::wstring{drive.first, L':', L'\\'});
  return roots;
}

}  // namespace OVAL
