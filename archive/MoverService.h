#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmaro::archive {

struct ServiceStatus {
    bool Installed = false;
    bool Running = false;
    std::string Kind;
    std::string Detail;
    bool operator==(const ServiceStatus&) const = default;
};

using ToolCommand = std::vector<std::string>;  // the tool, then its arguments

struct ServicePlan {
    std::string Kind;
    std::filesystem::path FilePath;  // the unit file
    std::string FileContent;
    std::vector<ToolCommand> InstallCommands;
    std::vector<ToolCommand> UninstallCommands;
    bool operator==(const ServicePlan&) const = default;
};

// Starts the job mover at the user's logon without administrator rights: a
// systemd user unit that restarts the mover a minute after a failure, or, when
// systemd cannot take it, an XDG autostart entry. Every tool runs with an
// argument list, never through a shell, with a time limit.
class MoverService {
public:
    static constexpr const char* UnitName = "velmaro-mostrel.service";
    static constexpr const char* DesktopName = "velmaro-mostrel.desktop";
    static constexpr const char* ProcessName = "velmaro-mostrel";
    static constexpr int ToolLimitMs = 15'000;

    // The unit file text for the mover at this absolute path. A path with a
    // line break or another control character cannot be written into either
    // file and raises ArgumentError.
    static std::string UnitText(const std::filesystem::path& mover);
    // The XDG autostart entry for the mover at this absolute path.
    static std::string DesktopText(const std::filesystem::path& mover);

    // "~/.config/systemd/user/velmaro-mostrel.service" and
    // "~/.config/autostart/velmaro-mostrel.desktop" ($XDG_CONFIG_HOME when set).
    static std::filesystem::path UnitPath();
    static std::filesystem::path DesktopPath();

    static ServicePlan Plan(const std::filesystem::path& mover);
    static ServiceStatus Install(const std::filesystem::path& mover);
    static ServiceStatus Uninstall();
    static ServiceStatus Status();
};

}  // namespace velmaro::archive
