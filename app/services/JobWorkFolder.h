#pragma once

#include <filesystem>
#include <string>

namespace velmaro::app {

// A scratch folder "<data folder>/calisma/<name>" for one step of a job: emptied
// when made, so nothing of an earlier crashed run is taken for new output, and
// removed with everything in it when the step ends, whatever the outcome.
class JobWorkFolder {
public:
    // InvalidDataError when the job number cannot name a folder.
    JobWorkFolder(const std::string& jobNo, const std::string& suffix = "");
    ~JobWorkFolder();
    JobWorkFolder(const JobWorkFolder&) = delete;
    JobWorkFolder& operator=(const JobWorkFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace velmaro::app
